#pragma once

#include <functional>
#include <memory>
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

// DWMWA_EXTENDED_FRAME_BOUNDS: the part of the window rectangle that shows, without the borders that only take the
// mouse. Empty when the window is gone or nobody can tell.
RECT VisibleFrame(HWND window);

// DWMWA_CLOAKED: why the window is kept off the screen though visible. 0 when it is not, or nobody can tell.
DWORD CloakedState(HWND window);

// Whether the window's thread answers a message within half a second. IsHungAppWindow alone takes five to notice.
bool IsResponsive(HWND window);

// PrintWindow, except that it fails instead of waiting for a window that has stopped responding.
bool PrintResponsiveWindow(HWND window, HDC dc, UINT flags);

// Waits for one of the handles, as WaitForMultipleObjects does, and meanwhile lets messages through that other threads
// send to this one. The library's threads draw and query the host's windows, so a plain wait for them can deadlock.
DWORD WaitServingSentMessages(std::initializer_list<HANDLE> handles, DWORD timeoutMs = INFINITE);

// How long a thread that is not pacing frames, such as the API thread, waits for a window's thread.
inline constexpr DWORD kWindowPatienceMs = 2000;

// Runs work that waits for the window's thread, as printing or showing it does, on an errand: on a thread that serves
// that window alone, one errand after another in the order they came, for which the caller waits no longer than its
// patience, also while an earlier errand to the window is still under way. False when the work is not done by then: an
// errand that has not begun is withdrawn, and one that has goes on in the background, so it must own all that it uses,
// and the module stays loaded for it. False at once, with the work not begun, while the system calls the window hung:
// so a window that stops answering holds up one thread, and never its callers. Work for a window of the calling thread
// runs inline.
bool RunUnlessWindowHangs(HWND window, std::function<void()> work, DWORD patienceMs = kWindowPatienceMs);

// Limits the time that the calling thread's errands wait from now on, all of them together, until the next call: for a
// thread that serves many windows in one pass and must not wait for each of them in turn. Without a limit, each errand
// waits its caller's patience.
void LimitErrandWaits(DWORD totalMs);

// As RunUnlessWindowHangs, except that work that has not begun when the patience ends is kept, and done as soon as the
// window's earlier errands are: true when the work was handed over, done or not. Work that may come late must itself
// make sure that it is still wanted.
bool HandOverUnlessWindowHangs(HWND window, std::function<void()> work, DWORD patienceMs);

// How a call that waits for a window's thread went.
enum class WindowAnswer { Done, Failed, Late };

// A print that outlasted its caller's patience and goes on in the background.
struct PrintJob;
using LatePrint = std::shared_ptr<PrintJob>;

// PrintWindow on an errand, into a picture of its own, of which the part (in the picture's coordinates) is copied to
// (0, 0) of the DC. Late, with nothing copied, when the window's thread does not answer within the patience; the last
// error is then ERROR_TIMEOUT. With a place for a late print, a print that is late waits there, and the next call with
// the same place takes its picture when it has finished by then and no newer one finishes in time: so a window that
// always takes longer to print than its caller waits still gets every picture it prints, a call later. While the
// place's print has not finished, a call neither prints again nor waits. An equal print (same window, part and flags)
// that another caller handed over and that has not finished is taken for this call's own, so that every caller of a
// slow window gets its pictures, and the window prints once for all. A late print of another window than the call's
// is let go, since it holds up only that window's errands.
WindowAnswer PrintWindowPart(HWND window, HDC dc, const RECT& part, UINT flags, DWORD patienceMs,
                             LatePrint* late = nullptr);

}  // namespace win32
