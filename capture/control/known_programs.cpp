#include "capture/control/known_programs.h"

#include "capture/control/utility.h"

namespace {

bool Contains(const std::wstring& text, const wchar_t* part) {
    return text.find(part) != text.npos;
}

std::wstring LowerCase(std::wstring text) {
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::wstring LowerCasePath(HWND window) {
    return LowerCase(Utility::GetWindowProcessPath(window));
}

std::wstring ClassName(HWND window) {
    constexpr int kCapacity = 256;
    wchar_t name[kCapacity] = {};
    GetClassNameW(window, name, kCapacity);
    return name;
}

bool HasAnyStyle(HWND window, LONG styles) {
    return (GetWindowLongW(window, GWL_STYLE) & styles) != 0;
}

}  // namespace

bool IsChromeWindow(HWND window) {
    return Contains(Utility::GetWindowTitle(window), L"Google Chrome");
}

bool IsPowerPointWindow(HWND window) {
    return HasAnyStyle(window, WS_MINIMIZEBOX) && Contains(LowerCasePath(window), L"powerpnt.exe") &&
           ClassName(window) == L"PPTFrameClass";
}

bool IsWpsPresentationWindow(HWND window) {
    return HasAnyStyle(window, WS_MINIMIZEBOX) && Contains(LowerCasePath(window), L"wps.exe") &&
           Contains(Utility::GetWindowTitle(window), L".ppt");
}

std::optional<RuvoScreenCaptureProcessWindowInfo> AsSlideShow(HWND window, WindowSpecialType type) {
    if (HasAnyStyle(window, WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
        return std::nullopt;
    }
    const std::wstring path = LowerCasePath(window);
    const std::wstring title = LowerCase(Utility::GetWindowTitle(window));
    const bool slideShow = type == WindowSpecialType::PowerPoint
                               ? Contains(path, L"powerpnt.exe") && ClassName(window) == L"screenClass"
                               : Contains(path, L"wpp.exe") && Contains(title, L".ppt");
    if (!slideShow) {
        return std::nullopt;
    }
    RuvoScreenCaptureProcessWindowInfo info{};
    Utility::CopyText(info.process_path, Utility::WStringToUtf8(path));
    Utility::CopyText(info.title, Utility::WStringToUtf8(title));
    info.hwnd = window;
    return info;
}

bool IsPartOfTarget(HWND window, const std::wstring& targetPath) {
    // Another process draws the frames of the system's own apps.
    return Contains(targetPath, L"Windows\\SystemApps\\") ||
           (Contains(targetPath, L"MicrosoftEdge.exe") &&
            Contains(Utility::GetWindowProcessPath(window), L"ApplicationFrameHost.exe"));
}
