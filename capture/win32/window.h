#pragma once

#include <functional>
#include <string>

#include "capture/win32/handles.h"

namespace win32 {

// PW_RENDERFULLCONTENT, from Windows 8.1 on: also what DirectComposition draws.
inline constexpr UINT kPrintFullContent = 2;

// The prefix followed by the owner's address in decimal, which gives every object a window class of its own.
std::wstring ClassNameFor(const wchar_t* prefix, const void* owner);

// A top-level window of the calling thread that is never shown. Unlike a message-only window it hears broadcasts.
UniqueWindow CreateHiddenWindow(const std::wstring& className, WNDPROC procedure);

// Empty when the window is gone.
RECT WindowRect(HWND window);

// All zero when the monitor is gone.
MONITORINFOEXW MonitorInfo(HMONITOR monitor);

// The window's process, opened for limited queries; null on failure.
UniqueHandle OpenWindowProcess(HWND window);

// DWMWA_CLOAKED: why the window is kept off the screen though visible. 0 when it is not, or nobody can tell.
DWORD CloakedState(HWND window);

// Whether the window's thread answers a message within half a second. IsHungAppWindow alone takes five to notice.
bool IsResponsive(HWND window);

// PrintWindow, except that it fails instead of waiting for a window that has stopped responding.
bool PrintResponsiveWindow(HWND window, HDC dc, UINT flags);

// Waits for one of the handles, as WaitForMultipleObjects does, and meanwhile lets messages through that other threads
// send to this one. The library's threads draw and query the host's windows, so a plain wait for them can deadlock.
DWORD WaitServingSentMessages(std::initializer_list<HANDLE> handles, DWORD timeoutMs = INFINITE);

// Runs work that waits for the window's thread, as printing or showing it does, without hanging when that thread does.
// False when the window is known to hang, and the work was not begun; and when it is not done within two seconds. It
// then goes on in the background, so it must own all that it uses; the module stays loaded for it.
bool RunUnlessWindowHangs(HWND window, std::function<void()> work);

}  // namespace win32
