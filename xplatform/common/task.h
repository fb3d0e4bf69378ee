#pragma once

// Tasks: named threads that run queued calls one at a time. Task ids are never 0; a push that returns 0 was refused.

#include <atomic>
#include <cstdint>
#include <memory>

#include "xplatform/common/call_task.h"
#include "xplatform/common/lock.h"
#include "xplatform/common/ref_count.h"
#include "xplatform/common/strutf8.h"
#include "xplatform/common/thread.h"

struct ruvofevent_table;
struct tagTaskItem;
class tagTaskQueue;

// A poll interval without a bound.
inline constexpr uint32_t kRuvoTaskNoPolling = UINT32_MAX;

// Any thread may queue and cancel calls. They run, and are released, on the task's thread with no lock held, so a call
// may queue or cancel further ones. Start and Stop belong to the task's owner. Destroying a task stops it; `delete`
// must not be used on the task's own thread, but Release may.
//
// Once the process is exiting and the thread is gone, calls are refused, and neither stopping nor destroying waits.
class CRUVOTaskBase : public CRefCountSafe {
public:
    // An idle thread waits for a call to be queued or to fall due, but no longer than `pollIntervalMs`, and spins when
    // that is 0; with kRuvoTaskNoPolling it waits for calls alone, so a CRUVOTaskIO then polls no sockets while idle.
    // See ruvothread_priority.
    CRUVOTaskBase(const char* name, uint32_t pollIntervalMs, uint32_t priority);
    ~CRUVOTaskBase() override;

    bool Release() override;

    // False when the task is started already, or no thread can be had.
    bool Start();

    // Ends the thread once every immediate call has run; delayed calls are left. Waits for that, unless called on the
    // task's own thread. False when the task is not started. A task that is started again only drains its queue.
    bool Stop();

    bool IsRunning() const { return m_thread && !m_stop; }
    bool IsCurrentThread() const { return m_thread && m_threadId == ruvothread_selfid(); }

    // Null for an empty name.
    const char* GetName() const { return m_name.data(); }

    // 0 until the thread has begun its loop.
    uint32_t GetThreadId() const { return m_threadId; }

    // One pass: drops the cancelled calls, then runs at most one immediate and one due call. True when it took any.
    virtual bool ProcessQueue();

protected:
    virtual void OnThreadStart();
    virtual void OnThreadStop();
    virtual void RunLoop();

    // Stops the thread, if there is one. A derived class calls it first in its destructor, because the thread calls
    // virtual functions.
    void Join();

private:
    friend uint32_t ruvotask_push(CRUVOTaskBase*, const tagCallTask&);
    friend uint32_t ruvotask_push_delay(CRUVOTaskBase*, const tagCallTask&, uint64_t, uint32_t);
    friend bool ruvotask_cancel(CRUVOTaskBase*, uint32_t);
    friend void ruvotask_hand_over(CRUVOTaskBase*, const tagCallTask&);

    static void ThreadMain(void* task);

    // Calls a member function of the queue under the lock.
    template <typename Operation, typename... Arguments>
    auto WithQueue(Operation operation, Arguments&&... arguments);

    uint32_t Push(uint32_t (tagTaskQueue::*push)(tagTaskItem), const tagTaskItem& item);
    void RequestStop();
    void WaitForWork();
    bool SetThreadKeys();
    bool KeepLooping();
    void DropCancelled();
    bool RunImmediate();
    bool RunDue(uint64_t now);

    const ruvo::strutf8 m_name;
    const uint32_t m_pollIntervalMs;
    const uint32_t m_priority;
    const HANDLE m_wake;  // Signalled by every push and by a stop.

    std::atomic<ruvothread_t*> m_thread = nullptr;
    std::atomic<uint32_t> m_threadId = 0;
    std::atomic<bool> m_stop = false;  // Never cleared.
    bool m_ownedByThread = false;      // The thread holds the last reference. Used on that thread only.

    ruvolock_section m_lock;  // Guards the fields below.
    std::unique_ptr<tagTaskQueue> m_queue;
    bool m_looping = false;  // An immediate call that is queued now will run.
};

// A task that also polls a table of sockets after every pass over its queue.
class CRUVOTaskIO : public CRUVOTaskBase {
public:
    CRUVOTaskIO(const char* name, uint32_t pollIntervalMs, uint32_t priority);
    ~CRUVOTaskIO() override;

    bool ProcessQueue() override;

    // For use on the task's thread.
    ruvofevent_table* GetEventTable() const { return m_table.get(); }

private:
    const std::unique_ptr<ruvofevent_table> m_table;
};

// A task of normal priority.
class CRUVOTaskWin : public CRUVOTaskBase {
public:
    CRUVOTaskWin(const char* name, uint32_t pollIntervalMs);
    ~CRUVOTaskWin() override;

protected:
    void OnThreadStop() override;
};

CRUVOTaskWin* ruvotask_create_win(const char* name, uint32_t poll_interval_ms);

// Queues a copy of the call. A call whose owner is no longer valid when its turn comes is dropped.
uint32_t ruvotask_push(CRUVOTaskBase* task, const tagCallTask& call);

// The call runs once the delay has passed. When `repeat` is 1 it runs again that long after each run, until it is
// cancelled or gives tagCallTask::kOwnerGone.
uint32_t ruvotask_push_delay(CRUVOTaskBase* task, const tagCallTask& call, uint64_t delay_ms, uint32_t repeat);

// Takes effect with the task's next pass, so the call may still run in the current one. False for a null task or id 0.
bool ruvotask_cancel(CRUVOTaskBase* task, uint32_t id);

// For a step that must not be lost and must not race with the task. On the task's thread it runs at once; from another
// thread it is queued, or, when the task has no loop that would still take it, run on the spot.
void ruvotask_hand_over(CRUVOTaskBase* task, const tagCallTask& call);

// The task of the calling thread, or null, and the operations above on that task.
CRUVOTaskBase* ruvotask_current();
uint32_t ruvotask_push_current(const tagCallTask& call);
uint32_t ruvotask_push_delay_current(const tagCallTask& call, uint64_t delay_ms, uint32_t repeat);
bool ruvotask_cancel_current(uint32_t id);

// Null unless the calling thread runs a CRUVOTaskIO.
ruvofevent_table* ruvotask_current_fevent_table();
