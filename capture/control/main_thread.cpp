#include "capture/control/main_thread.h"

#include <process.h>

#include <deque>

#include "capture/win32/window.h"

namespace {

// A host's callback on the thread may run a loop of its own, as a message box does. Such a loop takes the thread
// messages and drops them, so that a call would never run and its caller would wait for ever. So the thread's hook
// takes every one of them from whichever loop it comes to, in queue order, and the thread's own loop runs them.
struct TakenMessages {
    std::deque<RuvoMainThreadTask*> tasks;
    bool quit = false;  // what comes after it is not taken
    // Set on every take: a loop inside a sent message may take them while the thread's own loop waits, which no posted
    // message would then wake.
    HANDLE wake = nullptr;
};

thread_local TakenMessages* t_taken = nullptr;

LRESULT CALLBACK TakeThreadMessages(int code, WPARAM removal, LPARAM lParam) {
    auto* const message = reinterpret_cast<MSG*>(lParam);
    if (TakenMessages* const taken = t_taken;
        code == HC_ACTION && removal == PM_REMOVE && taken && !taken->quit && !message->hwnd) {
        if (message->message == RuvoMainThread::kTaskMessage) {
            taken->tasks.push_back(reinterpret_cast<RuvoMainThreadTask*>(message->wParam));
            message->message = WM_NULL;
            SetEvent(taken->wake);
        } else if (message->message == RuvoMainThread::kQuitMessage) {
            taken->quit = true;
            message->message = WM_NULL;
            SetEvent(taken->wake);
        }
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

}  // namespace

bool RuvoMainThread::Start() {
    if (IsRunning()) {
        return true;
    }
    m_started.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!m_started) {
        return false;
    }
    unsigned id = 0;
    m_thread.reset(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadProc, this, 0, &id)));
    if (!m_thread) {
        return false;
    }
    WaitForSingleObject(m_started.get(), INFINITE);
    m_threadId = id;
    return true;
}

void RuvoMainThread::Stop() {
    if (!IsRunning()) {
        return;
    }
    // At process exit the system has ended the thread already, and the post fails.
    if (PostThreadMessageW(m_threadId, kQuitMessage, 0, 0) && !IsCurrentThread()) {
        WaitForSingleObject(m_thread.get(), INFINITE);
    }
    CloseHandles();
}

void RuvoMainThread::CloseHandles() {
    m_threadId = 0;
    m_thread.reset();
    m_started.reset();
}

void RuvoMainThread::RunSync(std::function<void()> function) {
    if (IsCurrentThread()) {
        function();
        return;
    }
    const win32::UniqueHandle done(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!done) {
        return;
    }
    if (!Post({done.get(), std::move(function)})) {
        return;
    }
    // The thread's end counts too: a host's own clean-up at process exit runs after the system has ended it.
    win32::WaitServingSentMessages({done.get(), m_thread.get()});
}

bool RuvoMainThread::RunAsync(std::function<void()> function) {
    if (IsCurrentThread()) {
        function();
        return true;
    }
    return PostTask(std::move(function));
}

bool RuvoMainThread::PostTask(std::function<void()> function) {
    return Post({nullptr, std::move(function)});
}

bool RuvoMainThread::Post(RuvoMainThreadTask task) const {
    // A message queue holds 10,000 messages. A full one gets time to drain, so that a burst of calls loses none.
    constexpr ULONGLONG kPatienceMs = 5000;
    const ULONGLONG deadline = GetTickCount64() + kPatienceMs;
    auto posted = std::make_unique<RuvoMainThreadTask>(std::move(task));
    while (!PostThreadMessageW(m_threadId, kTaskMessage, reinterpret_cast<WPARAM>(posted.get()), 0)) {
        if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA || IsCurrentThread() || GetTickCount64() > deadline) {
            return false;
        }
        Sleep(1);
    }
    static_cast<void>(posted.release());
    return true;
}

void RuvoMainThread::RunTask(RuvoMainThreadTask* task) {
    const std::unique_ptr<RuvoMainThreadTask> owned(task);
    if (!owned) {
        return;
    }
    owned->work();
    if (owned->done) {
        SetEvent(owned->done);
    }
}

unsigned __stdcall RuvoMainThread::ThreadProc(void* object) {
    MSG message{};
    // A thread gets its message queue with the first look at it.
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    if (!object) {
        return 0;
    }

    const win32::UniqueHandle wake(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    TakenMessages taken;
    taken.wake = wake.get();
    t_taken = wake ? &taken : nullptr;
    const win32::UniqueHook hook(
        wake ? SetWindowsHookExW(WH_GETMESSAGE, TakeThreadMessages, nullptr, GetCurrentThreadId()) : nullptr);
    SetEvent(static_cast<RuvoMainThread*>(object)->m_started.get());

    const auto runTaken = [&] {
        while (!taken.tasks.empty()) {
            RuvoMainThreadTask* const task = taken.tasks.front();
            taken.tasks.pop_front();
            RunTask(task);
        }
        return !taken.quit;
    };
    // Without the hook the thread messages come as they are.
    while (runTaken()) {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Sent messages are served in here, and what a loop inside one of them takes sets the event.
            const DWORD handles = wake ? 1 : 0;
            const HANDLE events[] = {wake.get()};
            MsgWaitForMultipleObjectsEx(handles, events, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            continue;
        }
        if (message.message == WM_QUIT) {
            break;
        }
        if (message.hwnd) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else if (message.message == kTaskMessage) {
            RunTask(reinterpret_cast<RuvoMainThreadTask*>(message.wParam));
        } else if (message.message == kQuitMessage) {
            break;
        }
    }
    t_taken = nullptr;
    return 0;
}
