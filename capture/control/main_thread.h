#pragma once

#include <atomic>
#include <functional>

#include "capture/win32/handles.h"

struct RuvoMainThreadTask {
    HANDLE done = nullptr;  // the synchronous caller's event
    std::function<void()> work;
};

// The API thread: a message loop that runs the exports' work in call order and serves the library's hidden windows.
//
// Start and Stop are for one thread at a time. Everything else may be called from any thread.
class RuvoMainThread {
public:
    static constexpr UINT kTaskMessage = 2024;  // wParam is a RuvoMainThreadTask, which the thread then owns
    static constexpr UINT kQuitMessage = 2025;

    bool IsRunning() const { return m_threadId != 0; }
    bool IsCurrentThread() const { return m_threadId == GetCurrentThreadId(); }

    // Returns once the thread can take messages; false when it could not be created.
    bool Start();
    // Lets the thread finish what was posted so far.
    void Stop();

    // On the thread itself these two call the function at once. When the thread cannot be reached it is not called.
    void RunSync(std::function<void()> function);
    bool RunAsync(std::function<void()> function);
    // Posts also from the thread itself.
    bool PostTask(std::function<void()> function);

private:
    static unsigned __stdcall ThreadProc(void* object);
    static void RunTask(RuvoMainThreadTask* task);

    bool Post(RuvoMainThreadTask task) const;
    void CloseHandles();

    win32::UniqueHandle m_thread;
    win32::UniqueHandle m_started;
    std::atomic<DWORD> m_threadId = 0;  // published when the message queue exists
};
