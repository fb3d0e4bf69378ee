#include "capture/control/window_enumeration.h"

#include <psapi.h>

#include "capture/control/utility.h"
#include "capture/win32/window.h"

namespace {

constexpr LONG kSmallestSide = 10;

BOOL CALLBACK EnumTopLevelWindowsProc(HWND window, LPARAM list) {
    if (list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    }
    return TRUE;
}

std::vector<HWND> CapturableWindows(bool includeIconic) {
    std::vector<HWND> windows;
    EnumTopLevelWindows(windows);
    std::erase_if(windows, [=](HWND window) { return !IsCapturableWindow(window, includeIconic, true); });
    return windows;
}

}  // namespace

void EnumTopLevelWindows(std::vector<HWND>& windows) {
    EnumWindows(EnumTopLevelWindowsProc, reinterpret_cast<LPARAM>(&windows));
}

bool IsCapturableWindow(HWND window, bool includeIconic, bool checkOwner) {
    if (!IsWindow(window) || !IsWindowVisible(window) || !IsWindowEnabled(window) ||
        (!includeIconic && IsIconic(window))) {
        return false;
    }
    if (checkOwner && IsCapturableWindow(GetWindow(window, GW_OWNER), includeIconic, false)) {
        return false;
    }
    if ((GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) || win32::CloakedState(window) != 0) {
        return false;
    }
    const RECT rect = win32::WindowRect(window);
    return Utility::Width(rect) >= kSmallestSide || Utility::Height(rect) >= kSmallestSide;
}

void EnumCapturableWindows(std::vector<HWND>& windows) {
    const std::vector<HWND> found = CapturableWindows(true);
    windows.insert(windows.end(), found.begin(), found.end());
}

void EnumCapturableWindowInfos(std::vector<RuvoWindowInfo>& infos, bool includeIconic) {
    for (HWND window : CapturableWindows(includeIconic)) {
        if (std::string processName = GetWindowProcessFileName(window); !processName.empty()) {
            infos.push_back({window, GetWindowTitleUtf8(window), std::move(processName)});
        }
    }
}

std::string GetWindowProcessFileName(HWND window) {
    const win32::UniqueHandle process = win32::OpenWindowProcess(window);
    wchar_t path[MAX_PATH] = {};
    if (!process || K32GetProcessImageFileNameW(process.get(), path, MAX_PATH) == 0) {
        return {};
    }
    const wchar_t* separator = wcsrchr(path, L'\\');
    return Utility::WStringToUtf8(separator ? separator + 1 : path);
}

std::string GetWindowTitleUtf8(HWND window) {
    return Utility::WStringToUtf8(Utility::GetWindowTitle(window));
}
