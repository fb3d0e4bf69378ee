#include "capture/win32/window.h"

#include <dwmapi.h>
#include <process.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "capture/win32/gdi.h"
#include "capture/win32/module.h"

namespace win32 {
namespace {

struct Errand {
    explicit Errand(std::function<void()> work) : work(std::move(work)) {}

    std::function<void()> work;
    UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// The thread that runs the errands to one window, one at a time. It ends once it has had nothing to do for a while, so
// that an errand costs two switches between threads rather than a thread's start, and a window one thread at most.
struct Runner {
    std::condition_variable wake;
    std::shared_ptr<Errand> next;  // handed over and not yet begun
    bool busy = false;             // from the hand-over to the end of the errand
};

// Never destroyed, since a runner may be at work while the process exits.
struct Runners {
    std::mutex lock;  // guards the map and every runner in it
    std::map<HWND, Runner> windows;
};

Runners& ErrandRunners() {
    static Runners& runners = *new Runners;
    return runners;
}

unsigned __stdcall RunErrands(void* window) {
    constexpr auto kIdleEnd = std::chrono::seconds(2);
    Runners& runners = ErrandRunners();
    std::unique_lock lock(runners.lock);
    // Only this thread takes its runner out of the map.
    Runner& runner = runners.windows.at(static_cast<HWND>(window));
    for (;;) {
        if (!runner.wake.wait_for(lock, kIdleEnd, [&] { return runner.next != nullptr; })) {
            runners.windows.erase(static_cast<HWND>(window));
            return 0;
        }
        const std::shared_ptr<Errand> errand = std::move(runner.next);
        lock.unlock();
        errand->work();
        lock.lock();
        // Free before the caller hears of the end, so that the next errand to the window may come at once.
        runner.busy = false;
        SetEvent(errand->done.get());
    }
}

// False when an errand to the window is under way, or no runner could be started.
bool HandOver(HWND window, std::shared_ptr<Errand> errand) {
    Runners& runners = ErrandRunners();
    const std::scoped_lock lock(runners.lock);
    const auto [place, added] = runners.windows.try_emplace(window);
    Runner& runner = place->second;
    if (runner.busy) {
        return false;
    }
    if (added) {
        // An errand that outlasts its wait runs this module's code after the host may have let the module go.
        PinThisModule();
        const UniqueHandle thread(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RunErrands, window, 0, nullptr)));
        if (!thread) {
            runners.windows.erase(place);
            return false;
        }
    }
    runner.busy = true;
    runner.next = std::move(errand);
    runner.wake.notify_one();
    return true;
}

}  // namespace

std::wstring ClassNameFor(const wchar_t* prefix, const void* owner) {
    return prefix + std::to_wstring(reinterpret_cast<uintptr_t>(owner));
}

UniqueWindow CreateHiddenWindow(const std::wstring& className, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    windowClass.lpszClassName = className.c_str();
    // Fails when an earlier window left the class behind, which then serves.
    RegisterClassExW(&windowClass);
    return UniqueWindow(CreateWindowExW(0, className.c_str(), nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                                        nullptr, windowClass.hInstance, nullptr));
}

RECT WindowRect(HWND window) {
    RECT rect{};
    return GetWindowRect(window, &rect) ? rect : RECT{};
}

MONITORINFOEXW MonitorInfo(HMONITOR monitor) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    return GetMonitorInfoW(monitor, &info) ? info : MONITORINFOEXW{};
}

UniqueHandle OpenWindowProcess(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    return UniqueHandle(id != 0 ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id) : nullptr);
}

DWORD CloakedState(HWND window) {
    constexpr DWORD kCloakedAttribute = 14;  // from Windows 8 on
    DWORD state = 0;
    return SUCCEEDED(DwmGetWindowAttribute(window, kCloakedAttribute, &state, sizeof state)) ? state : 0;
}

bool IsResponsive(HWND window) {
    constexpr UINT kPatienceMs = 500;
    SetLastError(ERROR_SUCCESS);
    // A more privileged process may refuse the question, which says nothing against it.
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kPatienceMs, nullptr) ||
           GetLastError() == ERROR_ACCESS_DENIED;
}

bool PrintResponsiveWindow(HWND window, HDC dc, UINT flags) {
    if (!IsResponsive(window)) {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    return PrintWindow(window, dc, flags);
}

DWORD WaitServingSentMessages(std::initializer_list<HANDLE> handles, DWORD timeoutMs) {
    const auto count = static_cast<DWORD>(handles.size());
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const ULONGLONG waited = timeoutMs == INFINITE ? 0 : GetTickCount64() - start;
        if (waited > timeoutMs) {
            return WaitForMultipleObjects(count, handles.begin(), FALSE, 0);
        }
        const auto left = static_cast<DWORD>(timeoutMs - waited);
        const DWORD result =
            MsgWaitForMultipleObjectsEx(count, handles.begin(), left, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (result != WAIT_OBJECT_0 + count) {
            return result;
        }
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

bool RunUnlessWindowHangs(HWND window, std::function<void()> work, DWORD patienceMs) {
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        work();
        return true;
    }
    // The system says so only after five seconds, but then before even a thread is held up.
    if (IsHungAppWindow(window)) {
        return false;
    }
    const auto errand = std::make_shared<Errand>(std::move(work));
    if (!errand->done || !HandOver(window, errand)) {
        return false;
    }
    return WaitServingSentMessages({errand->done.get()}, patienceMs) == WAIT_OBJECT_0;
}

WindowAnswer PrintWindowPart(HWND window, HDC dc, const RECT& part, UINT flags, DWORD patienceMs) {
    // Owned by the errand too, which may outlast this call.
    struct Print {
        UniqueMemoryDC dc;
        Dib picture;
        Selection selected;
        bool printed = false;
        DWORD error = ERROR_SUCCESS;
    };
    auto print = std::make_shared<Print>();
    print->dc.reset(CreateCompatibleDC(dc));
    print->picture = CreateTopDownDib(part.right, part.bottom);
    if (!print->dc || !print->picture.bitmap) {
        return WindowAnswer::Failed;
    }
    print->selected = Select(print->dc.get(), print->picture.bitmap.get());
    const auto work = [print, window, flags] {
        print->printed = PrintWindow(window, print->dc.get(), flags);
        print->error = GetLastError();
        GdiFlush();
    };
    if (!RunUnlessWindowHangs(window, work, patienceMs)) {
        SetLastError(ERROR_TIMEOUT);
        return WindowAnswer::Late;
    }
    if (!print->printed) {
        SetLastError(print->error);
        return WindowAnswer::Failed;
    }
    const bool copied =
        BitBlt(dc, 0, 0, part.right - part.left, part.bottom - part.top, print->dc.get(), part.left, part.top, SRCCOPY);
    return copied ? WindowAnswer::Done : WindowAnswer::Failed;
}

}  // namespace win32
