#pragma once

#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>

#include "capture/pipeline/queue_runner.h"
#include "capture/win32/handles.h"
#include "capture/win32/recursive_mutex.h"
#include "xplatform/common/ref_ptr.h"
#include "xplatform/common/timer.h"

// The capture thread, its heartbeat, and the changes that wait for the gap between two ticks.
//
// Every change, start and stop goes through the one pending list, so they take effect in the order they were added.
// Construction, Close and destruction belong to one thread, which is not the capture thread; the rest is for any.
class IRuvoCaptureTaskQueue : public CRUVOTimer {
public:
    explicit IRuvoCaptureTaskQueue(RUVO::BASE::CRuvoQueueRunner* runner);
    ~IRuvoCaptureTaskQueue() override;

    void OnTimer(uint32_t) override {}
    virtual bool IsRunning() const;
    virtual void Start() {}
    virtual void Stop() {}

    // Runs the change on the capture thread: after a tick's frames while running, else as soon as the thread is free.
    // What it throws ends in the future.
    template <typename Change>
    std::future<void> AddTask(Change change) {
        std::packaged_task<void()> task(std::move(change));
        std::future<void> done = task.get_future();
        Enqueue(std::move(task));
        return done;
    }

    // False when none were pending.
    bool RunPendingTasks();
    // For a tick with nothing to capture: returns when a change is added or the queue closes, or after `ms`.
    void WaitForWork(DWORD ms) const;

    // Ends the ticks without waiting. Once the result is done the capture thread runs nothing more, so destroying the
    // queue cannot wait for a host's callback; changes that come later are run by the destructor.
    std::shared_ptr<const RuvoTaskCompletion> Close();
    bool HasClosed() const { return m_closed && m_closed->IsDone(); }

protected:
    // A derived class brackets its life with these two, so that no tick meets a half-made or half-destroyed object.
    // In between OnTimer runs back to back, and has to pace itself.
    void StartTicking();
    void Shutdown();

    bool HasRunner() const { return m_runner != nullptr; }
    bool IsClosing() const { return m_closed != nullptr; }

    // Guards m_running, m_pending and m_wakePosted, and the writing of m_closed. No change runs under it.
    mutable win32::RecursiveMutex m_mutex;
    bool m_running = false;

private:
    void Enqueue(std::packaged_task<void()> task);

    RUVO::BASE::CRuvoQueueRunner* const m_runner;
    // Counted, not owned: an armed timer and a call under way hold references of their own, and the timer base class
    // lets go of its engine only after this member is gone.
    const ruvo::ref_ptr<CRUVOTaskIO> m_task;
    std::list<std::packaged_task<void()>> m_pending;
    bool m_wakePosted = false;
    std::shared_ptr<RuvoTaskCompletion> m_closed;
    // Set by every change added and by Close, so that an idle tick need not poll.
    const win32::UniqueHandle m_work{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};
