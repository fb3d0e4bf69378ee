#include "capture/control/utility.h"

#include <dwmapi.h>

#include <cstring>

#include "capture/win32/gdi.h"
#include "capture/win32/window.h"

namespace Utility {
namespace {

// Two pixels at a time, which compilers widen further.
using PixelPair = uint64_t;
constexpr PixelPair kAlphaOfPair = 0xFF000000'FF000000;
constexpr size_t kAlphaOffset = 3;

PixelPair LoadPair(const uint8_t* data) {
    PixelPair pair;
    std::memcpy(&pair, data, sizeof pair);
    return pair;
}

}  // namespace

std::wstring Utf8ToWString(const char* text) {
    const int size = text ? MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0) : 0;
    if (size <= 1) {
        return {};
    }
    std::wstring wide(size - 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
    return wide;
}

std::string WStringToUtf8(const wchar_t* text) {
    const int size = text ? WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr) : 0;
    if (size <= 1) {
        return {};
    }
    std::string utf8(size - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::vector<std::string> SplitString(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> parts;
    while (!delimiter.empty()) {
        const size_t end = text.find(delimiter);
        parts.emplace_back(text.substr(0, end));
        if (end == text.npos) {
            break;
        }
        text.remove_prefix(end + delimiter.size());
    }
    return parts;
}

bool IsRectEqual(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IsRectSameSize(const RECT& a, const RECT& b) {
    return Width(a) == Width(b) && Height(a) == Height(b);
}

bool IsRectValid(const RECT& rect) {
    return rect.right > rect.left && rect.bottom > rect.top;
}

RECT Intersection(const RECT& a, const RECT& b) {
    RECT shared{};
    IntersectRect(&shared, &a, &b);
    return shared;
}

RECT RelativeTo(RECT rect, const RECT& origin) {
    OffsetRect(&rect, -origin.left, -origin.top);
    return rect;
}

bool BringWindowToFront(HWND window, const std::function<bool()>& wanted) {
    if (!wanted()) {
        return false;
    }
    if (IsIconic(window) && win32::IsResponsive(window)) {
        if (!wanted()) {
            return false;
        }
        ShowWindow(window, SW_RESTORE);
    }
    // For a window that is busy, or ignores ShowWindow because its process is more privileged.
    if (IsIconic(window)) {
        if (!wanted()) {
            return false;
        }
        PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    }
    if (!wanted()) {
        return false;
    }
    SetForegroundWindow(window);
    return true;
}

std::wstring GetWindowTitle(HWND window) {
    if (!IsWindow(window)) {
        return {};
    }
    constexpr int kCapacity = 4096;
    wchar_t title[kCapacity] = {};
    // Within a process GetWindowText sends a message, and the window's thread may be busy.
    if (IsWindowOfCurrentProcess(window) && GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
        InternalGetWindowText(window, title, kCapacity);
    } else {
        GetWindowTextW(window, title, kCapacity);
    }
    return title;
}

std::wstring GetWindowProcessPath(HWND window) {
    const win32::UniqueHandle process = win32::OpenWindowProcess(window);
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    if (!process || !QueryFullProcessImageNameW(process.get(), 0, path, &length)) {
        return {};
    }
    return {path, length};
}

std::wstring GetWindowMonitorName(HWND window) {
    return IsWindow(window) ? GetMonitorName(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)) : std::wstring();
}

std::wstring GetMonitorName(HMONITOR monitor) {
    return win32::MonitorInfo(monitor).szDevice;
}

uint32_t GetWindowProcessId(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    return id;
}

bool IsWindowOfCurrentProcess(HWND window) {
    return GetWindowProcessId(window) == GetCurrentProcessId();
}

bool IsDwmCompositionEnabled() {
    BOOL enabled = TRUE;
    DwmIsCompositionEnabled(&enabled);
    return enabled;
}

bool HasNonBlackPixel(const uint8_t* data, size_t size) {
    size_t i = 0;
    for (; i + sizeof(PixelPair) <= size; i += sizeof(PixelPair)) {
        if (LoadPair(data + i) & ~kAlphaOfPair) {
            return true;
        }
    }
    for (; i < size; ++i) {
        if (i % win32::kBytesPerPixel != kAlphaOffset && data[i] != 0) {
            return true;
        }
    }
    return false;
}

void CopyOpaque(uint8_t* to, const uint8_t* from, size_t size) {
    size_t i = 0;
    for (; i + sizeof(PixelPair) <= size; i += sizeof(PixelPair)) {
        const PixelPair pair = LoadPair(from + i) | kAlphaOfPair;
        std::memcpy(to + i, &pair, sizeof pair);
    }
    std::memmove(to + i, from + i, size - i);
    if (i + kAlphaOffset < size) {
        to[i + kAlphaOffset] = 0xFF;
    }
}

void MakeOpaque(uint8_t* data, size_t size) {
    CopyOpaque(data, data, size);
}

}  // namespace Utility
