#pragma once

#include "capture/win32/module.h"

namespace win32 {

// SetThreadDpiAwarenessContext, which came with Windows 10. Gives the previous context, or null without the function.
inline HANDLE SetThreadDpiContext(HANDLE context) {
    // This module imports the library, so the entry point outlives the reference taken here.
    static const auto set = [] {
        HANDLE(WINAPI * entry)(HANDLE) = nullptr;
        Module(L"User32.dll").Find("SetThreadDpiAwarenessContext", entry);
        return entry;
    }();
    return set ? set(context) : nullptr;
}

// Makes the calling thread per-monitor aware for as long as the result lives.
[[nodiscard]] inline Unique<HANDLE, SetThreadDpiContext> SeePhysicalPixels() {
    constexpr intptr_t kPerMonitorAware = -3;
    return Unique<HANDLE, SetThreadDpiContext>(SetThreadDpiContext(reinterpret_cast<HANDLE>(kPerMonitorAware)));
}

}  // namespace win32
