#include "capture/win32/window.h"

#include <dwmapi.h>
#include <process.h>

#include <atomic>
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

// A PrintWindow on an errand, into a picture of its own. Owned by the errand too, which may outlast the call that
// began it.
struct Print {
    // A window handle may be reused once its window is gone, but not by a window of the same thread.
    bool Fits(HWND window, const RECT& wanted, UINT wantedFlags) const {
        return EqualRect(&part, &wanted) && flags == wantedFlags && thread == GetWindowThreadProcessId(window, nullptr);
    }

    DWORD thread = 0;  // of the window
    RECT part{};
    UINT flags = 0;
    UniqueMemoryDC dc;
    Dib picture;
    Selection selected;
    bool printed = false;
    DWORD error = ERROR_SUCCESS;
    std::atomic<bool> finished = false;  // set last, once the fields above are the errand's result
};

// Never destroyed, since a runner may be at work while the process exits.
struct Runners {
    std::mutex lock;  // guards the maps and every runner in them
    std::map<HWND, Runner> windows;
    // A print that outlasted its caller's wait, kept for the window's next print while its runner lives.
    std::map<HWND, std::shared_ptr<Print>> latePrints;
};

Runners& ErrandRunners() {
    static Runners& runners = *new Runners;
    return runners;
}

unsigned __stdcall RunErrands(void* window) {
    constexpr auto kIdleEnd = std::chrono::seconds(2);
    Runners& runners = ErrandRunners();
    std::shared_ptr<Print> uncollected;  // let go after the lock
    std::unique_lock lock(runners.lock);
    // Only this thread takes its runner out of the map.
    Runner& runner = runners.windows.at(static_cast<HWND>(window));
    for (;;) {
        if (!runner.wake.wait_for(lock, kIdleEnd, [&] { return runner.next != nullptr; })) {
            runners.windows.erase(static_cast<HWND>(window));
            if (const auto late = runners.latePrints.find(static_cast<HWND>(window));
                late != runners.latePrints.end()) {
                uncollected = std::move(late->second);
                runners.latePrints.erase(late);
            }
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

enum class Errands { Done, Late, NotBegun };

Errands RunOnErrand(HWND window, std::function<void()> work, DWORD patienceMs) {
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        work();
        return Errands::Done;
    }
    // The system says so only after five seconds, but then before even a thread is held up.
    if (IsHungAppWindow(window)) {
        return Errands::NotBegun;
    }
    const auto errand = std::make_shared<Errand>(std::move(work));
    if (!errand->done || !HandOver(window, errand)) {
        return Errands::NotBegun;
    }
    return WaitServingSentMessages({errand->done.get()}, patienceMs) == WAIT_OBJECT_0 ? Errands::Done : Errands::Late;
}

struct LatePrint {
    bool underWay = false;
    std::shared_ptr<Print> finished;
};

// Takes the print that an earlier call left to the window's runner, once it has finished.
LatePrint CollectLatePrint(HWND window) {
    Runners& runners = ErrandRunners();
    const std::scoped_lock lock(runners.lock);
    const auto late = runners.latePrints.find(window);
    if (late == runners.latePrints.end()) {
        return {};
    }
    if (!late->second->finished) {
        return {.underWay = true, .finished = nullptr};
    }
    LatePrint collected{.underWay = false, .finished = std::move(late->second)};
    runners.latePrints.erase(late);
    return collected;
}

// Only while the runner lives, which lets go of it when it ends.
void KeepLatePrint(HWND window, std::shared_ptr<Print> print) {
    Runners& runners = ErrandRunners();
    const std::scoped_lock lock(runners.lock);
    if (runners.windows.contains(window)) {
        runners.latePrints[window] = std::move(print);
    }
}

WindowAnswer CopyPrint(const Print& print, HDC dc) {
    if (!print.printed) {
        SetLastError(print.error);
        return WindowAnswer::Failed;
    }
    const RECT& part = print.part;
    const bool copied =
        BitBlt(dc, 0, 0, part.right - part.left, part.bottom - part.top, print.dc.get(), part.left, part.top, SRCCOPY);
    return copied ? WindowAnswer::Done : WindowAnswer::Failed;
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
    return RunOnErrand(window, std::move(work), patienceMs) == Errands::Done;
}

WindowAnswer PrintWindowPart(HWND window, HDC dc, const RECT& part, UINT flags, DWORD patienceMs) {
    // One print to a window at a time: while the last is under way, its caller's last frame stands.
    const LatePrint late = CollectLatePrint(window);
    if (late.underWay) {
        SetLastError(ERROR_TIMEOUT);
        return WindowAnswer::Late;
    }
    // What a window that draws for longer than the wait printed on the last errand is the picture of this call, unless
    // this errand is done in time. Without it, such a window would never be shown.
    const std::shared_ptr<Print> earlier =
        late.finished && late.finished->Fits(window, part, flags) ? late.finished : nullptr;
    auto print = std::make_shared<Print>();
    print->thread = GetWindowThreadProcessId(window, nullptr);
    print->part = part;
    print->flags = flags;
    print->dc.reset(CreateCompatibleDC(dc));
    print->picture = CreateTopDownDib(part.right, part.bottom);
    if (!print->dc || !print->picture.bitmap) {
        return WindowAnswer::Failed;
    }
    print->selected = Select(print->dc.get(), print->picture.bitmap.get());
    const auto work = [print, window] {
        print->printed = PrintWindow(window, print->dc.get(), print->flags);
        print->error = GetLastError();
        GdiFlush();
        print->finished = true;
    };
    switch (RunOnErrand(window, work, patienceMs)) {
        case Errands::Done:
            return CopyPrint(*print, dc);
        case Errands::Late:
            KeepLatePrint(window, std::move(print));
            break;
        case Errands::NotBegun:
            break;
    }
    if (earlier) {
        return CopyPrint(*earlier, dc);
    }
    SetLastError(ERROR_TIMEOUT);
    return WindowAnswer::Late;
}

}  // namespace win32
