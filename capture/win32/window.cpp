#include "capture/win32/window.h"

#include <dwmapi.h>
#include <process.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "capture/win32/gdi.h"
#include "capture/win32/module.h"

namespace win32 {

// Owned by the errand too, which may outlast the call that made it. The errand writes the results, sets `finished` and
// then `done`; nobody reads them before.
struct PrintJob {
    HWND window = nullptr;
    DWORD thread = 0;  // the window's, since a handle may name another window once its own is gone
    RECT part{};
    UINT flags = 0;
    UniqueMemoryDC dc;
    Dib picture;
    Selection selected;
    bool printed = false;
    DWORD error = ERROR_SUCCESS;
    std::atomic<bool> finished = false;
    UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

namespace {

struct Errand {
    Errand(std::function<void()> work, LatePrint print) : work(std::move(work)), print(std::move(print)) {}

    std::function<void()> work;
    const LatePrint print;  // that the work makes, when it is a print
    UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// The thread that runs the errands to one window, one at a time and in the order they came. It ends once it has had
// nothing to do for a while, so that an errand costs two switches between threads rather than a thread's start, and a
// window one thread at most.
struct Runner {
    std::condition_variable wake;
    std::deque<std::shared_ptr<Errand>> waiting;  // handed over and not yet begun
    std::shared_ptr<Errand> current;              // under way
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
        if (!runner.wake.wait_for(lock, kIdleEnd, [&] { return !runner.waiting.empty(); })) {
            runners.windows.erase(static_cast<HWND>(window));
            return 0;
        }
        runner.current = std::move(runner.waiting.front());
        runner.waiting.pop_front();
        const std::shared_ptr<Errand> errand = runner.current;
        lock.unlock();
        errand->work();
        lock.lock();
        runner.current = nullptr;
        SetEvent(errand->done.get());
    }
}

// False when no runner could be started.
bool HandOver(HWND window, std::shared_ptr<Errand> errand) {
    Runners& runners = ErrandRunners();
    const std::scoped_lock lock(runners.lock);
    const auto [place, added] = runners.windows.try_emplace(window);
    if (added) {
        // An errand that outlasts its wait runs this module's code after the host may have let the module go.
        PinThisModule();
        const UniqueHandle thread(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RunErrands, window, 0, nullptr)));
        if (!thread) {
            runners.windows.erase(place);
            return false;
        }
    }
    Runner& runner = place->second;
    runner.waiting.push_back(std::move(errand));
    runner.wake.notify_one();
    return true;
}

// True when the errand had not begun, and now never will.
bool Withdraw(HWND window, const std::shared_ptr<Errand>& errand) {
    Runners& runners = ErrandRunners();
    const std::scoped_lock lock(runners.lock);
    const auto place = runners.windows.find(window);
    return place != runners.windows.end() && std::erase(place->second.waiting, errand) != 0;
}

bool IsPrintOfWindow(const PrintJob& job, HWND window) {
    return job.window == window && job.thread == GetWindowThreadProcessId(window, nullptr);
}

bool IsPrintOf(const PrintJob& job, HWND window, const RECT& part, UINT flags) {
    return IsPrintOfWindow(job, window) && EqualRect(&job.part, &part) && job.flags == flags;
}

// A print of the part with the flags that was handed over to the window's runner and has not finished yet.
LatePrint FindPrintUnderWay(HWND window, const RECT& part, UINT flags) {
    Runners& runners = ErrandRunners();
    const std::scoped_lock lock(runners.lock);
    const auto place = runners.windows.find(window);
    if (place == runners.windows.end()) {
        return nullptr;
    }
    const Runner& runner = place->second;
    const auto isEqual = [&](const std::shared_ptr<Errand>& errand) {
        return errand && errand->print && !errand->print->finished.load(std::memory_order_acquire) &&
               IsPrintOf(*errand->print, window, part, flags);
    };
    if (isEqual(runner.current)) {
        return runner.current->print;
    }
    const auto found = std::ranges::find_if(runner.waiting, isEqual);
    return found != runner.waiting.end() ? (*found)->print : nullptr;
}

// What is left of the calling thread's time for waiting on errands, in microseconds; negative without a limit.
thread_local int64_t t_waitsLeftUs = -1;

// Whether the errand was done within the patience and the thread's limit, which the wait uses up.
bool WaitForErrand(HANDLE done, DWORD patienceMs) {
    using namespace std::chrono;
    constexpr int64_t kUsPerMs = 1000;
    if (t_waitsLeftUs >= 0) {
        // Rounded up, so that the last wait ends less than a millisecond late and the ones after it do not wait.
        patienceMs = static_cast<DWORD>(std::min<int64_t>(patienceMs, (t_waitsLeftUs + kUsPerMs - 1) / kUsPerMs));
    }
    const auto start = steady_clock::now();
    const bool finished = WaitServingSentMessages({done}, patienceMs) == WAIT_OBJECT_0;
    if (t_waitsLeftUs >= 0) {
        const int64_t waited = duration_cast<microseconds>(steady_clock::now() - start).count();
        t_waitsLeftUs = std::max<int64_t>(t_waitsLeftUs - waited, 0);
    }
    return finished;
}

enum class ErrandResult { Done, Refused, Late };

// What becomes of an errand that has not begun when its caller's patience ends.
enum class Unbegun { Withdrawn, Kept };

// Refused: the work was not begun, and will not be. Late: it goes on in the background, or has yet to begin.
ErrandResult RunErrand(HWND window, std::function<void()> work, DWORD patienceMs, Unbegun unbegun,
                       LatePrint print = nullptr) {
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        work();
        return ErrandResult::Done;
    }
    // The system says so only after five seconds, but then before even a thread is held up.
    if (IsHungAppWindow(window)) {
        return ErrandResult::Refused;
    }
    const auto errand = std::make_shared<Errand>(std::move(work), std::move(print));
    if (!errand->done || !HandOver(window, errand)) {
        return ErrandResult::Refused;
    }
    if (WaitForErrand(errand->done.get(), patienceMs)) {
        return ErrandResult::Done;
    }
    return unbegun == Unbegun::Withdrawn && Withdraw(window, errand) ? ErrandResult::Refused : ErrandResult::Late;
}

LatePrint MakePrintJob(HWND window, HDC like, const RECT& part, UINT flags) {
    auto job = std::make_shared<PrintJob>();
    job->window = window;
    job->thread = GetWindowThreadProcessId(window, nullptr);
    job->part = part;
    job->flags = flags;
    job->dc.reset(CreateCompatibleDC(like));
    job->picture = CreateTopDownDib(part.right, part.bottom);
    if (!job->done || !job->dc || !job->picture.bitmap) {
        return nullptr;
    }
    job->selected = Select(job->dc.get(), job->picture.bitmap.get());
    return job;
}

// The finished job's part into (0, 0) of the DC.
WindowAnswer TakePicture(const PrintJob& job, HDC dc) {
    if (!job.printed) {
        SetLastError(job.error);
        return WindowAnswer::Failed;
    }
    const RECT& part = job.part;
    const bool copied =
        BitBlt(dc, 0, 0, part.right - part.left, part.bottom - part.top, job.dc.get(), part.left, part.top, SRCCOPY);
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

RECT VisibleFrame(HWND window) {
    RECT frame{};
    return SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame)) ? frame : RECT{};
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
    return RunErrand(window, std::move(work), patienceMs, Unbegun::Withdrawn) == ErrandResult::Done;
}

void LimitErrandWaits(DWORD totalMs) {
    constexpr int64_t kUsPerMs = 1000;
    t_waitsLeftUs = int64_t{totalMs} * kUsPerMs;
}

bool HandOverUnlessWindowHangs(HWND window, std::function<void()> work, DWORD patienceMs) {
    return RunErrand(window, std::move(work), patienceMs, Unbegun::Kept) != ErrandResult::Refused;
}

WindowAnswer PrintWindowPart(HWND window, HDC dc, const RECT& part, UINT flags, DWORD patienceMs, LatePrint* late) {
    LatePrint earlier = late ? std::move(*late) : nullptr;
    if (earlier && !IsPrintOfWindow(*earlier, window)) {
        // Another window's, which the place held before: it holds up that window's errands only.
        earlier = nullptr;
    }
    if (earlier && !earlier->finished.load(std::memory_order_acquire)) {
        // Its picture is what the place waits for; a second print would only queue up behind it. Nor is it waited for
        // again, so that a window that prints slowly costs its caller one wait, not one on every call.
        *late = std::move(earlier);
        SetLastError(ERROR_TIMEOUT);
        return WindowAnswer::Late;
    }
    // An equal print that another caller handed over serves this one too, and the window prints once for both.
    LatePrint job = FindPrintUnderWay(window, part, flags);
    ErrandResult result = ErrandResult::Late;
    if (job) {
        result = WaitForErrand(job->done.get(), patienceMs) ? ErrandResult::Done : ErrandResult::Late;
    } else {
        job = MakePrintJob(window, dc, part, flags);
        if (!job) {
            return WindowAnswer::Failed;
        }
        const auto work = [job] {
            job->printed = PrintWindow(job->window, job->dc.get(), job->flags);
            job->error = GetLastError();
            GdiFlush();
            job->finished.store(true, std::memory_order_release);
            SetEvent(job->done.get());
        };
        // Never withdrawn, since another caller may have taken it for its own.
        result = RunErrand(window, work, patienceMs, Unbegun::Kept, job);
    }
    switch (result) {
        case ErrandResult::Done:
            return TakePicture(*job, dc);
        case ErrandResult::Late:
            if (late) {
                *late = job;
            }
            break;
        case ErrandResult::Refused:
            break;
    }
    // The window's latest picture, though it comes a call late.
    if (earlier && IsPrintOf(*earlier, window, part, flags)) {
        return TakePicture(*earlier, dc);
    }
    SetLastError(ERROR_TIMEOUT);
    return WindowAnswer::Late;
}

}  // namespace win32
