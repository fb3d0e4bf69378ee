#pragma once

// Timers that fire on a task's thread. Each armed timer is a delayed call on that task, so the period of a repeating
// one stretches by the time its handler takes, and an interval of 0 fires on every pass.
//
// Neither killing a timer nor destroying its object waits for a handler that is running. Destroy the object on the
// task's thread, or after the task has stopped.

#include <atomic>
#include <cstdint>
#include <memory>

#include "xplatform/common/call_task.h"
#include "xplatform/common/lock.h"
#include "xplatform/common/map.h"
#include "xplatform/common/ref_count.h"
#include "xplatform/common/ref_ptr.h"
#include "xplatform/common/task.h"

// For KillTimer.
inline constexpr uint32_t kRuvoAllTimers = 0xFFFFFFFF;

class CRUVOTimerBase {
public:
    // Runs on the task's thread with no lock held. It may arm and kill timers, and destroy the object.
    virtual void OnTimer(uint32_t timerId) = 0;

protected:
    ~CRUVOTimerBase() = default;
};

// The argument of a timer's call. The thread that arms the timer and the task both hold it.
class CRUVORealTimerArg : public CRefCountSafe {
public:
    explicit CRUVORealTimerArg(uint32_t timerId) : timerId(timerId) {}

    const uint32_t timerId;
};

struct tagTimerItem {
    ruvo::ref_ptr<CRUVOTaskBase> task;
    uint32_t taskId = 0;
    bool once = false;
    const CRUVORealTimerArg* argument = nullptr;  // Tells this arming's call from that of an earlier one.
};

// Keeps the armed timers of one object. Queued calls hold references to it, so it may outlive that object. With a lock,
// any thread may arm and kill; without one, only the thread of the task.
class CRUVORealTimer : public CRefCountSafe {
public:
    explicit CRUVORealTimer(bool withLock);

    void SetSink(CRUVOTimerBase* sink) { m_sink = sink; }

    // Arms the timer, replacing one of the same id. Does nothing for a null task.
    void SetTimer(CRUVOTaskBase* task, uint32_t intervalMs, uint32_t timerId, bool once);
    void KillTimer(uint32_t timerId);

    // The function of every timer's call. Returns 0, or 1 when the timer was killed or replaced meanwhile.
    static uint32_t FireTimer(uint64_t engine, CRefCount* argument);

private:
    bool ClaimFiring(const CRUVORealTimerArg& argument);

    const std::unique_ptr<ruvolock_section> m_lock;  // Guards m_timers; null for a single thread.
    ruvo::map<uint32_t, tagTimerItem> m_timers;
    std::atomic<CRUVOTimerBase*> m_sink = nullptr;
};

// The call that fires the timer named by `argument`.
tagCallTask ruvotimer_bind_call(CRUVORealTimer* target, CRUVORealTimerArg* argument);

// Timers on whichever task each call names. Any thread may arm them.
class CRUVOTimer_MultiThread : public CRUVOTimerBase {
public:
    CRUVOTimer_MultiThread();
    CRUVOTimer_MultiThread(const CRUVOTimer_MultiThread&) = delete;
    CRUVOTimer_MultiThread& operator=(const CRUVOTimer_MultiThread&) = delete;
    virtual ~CRUVOTimer_MultiThread();

    void SetTimer(CRUVOTaskBase* task, uint32_t intervalMs, uint32_t timerId, bool once);

private:
    CRUVORealTimer* const m_engine;
};

// Timers on one task. With `multithread`, any thread may arm and kill them; without, only the task's. SetTask must not
// run beside any other call.
class CRUVOTimer : public CRUVOTimerBase {
public:
    explicit CRUVOTimer(bool multithread = false, CRUVOTaskBase* task = nullptr);
    CRUVOTimer(const CRUVOTimer&) = delete;
    CRUVOTimer& operator=(const CRUVOTimer&) = delete;
    virtual ~CRUVOTimer();

    // Binds another task, or none, and kills the timers of the previous one.
    void SetTask(CRUVOTaskBase* task);

    // Arms the timer, replacing one of the same id. Without a bound task it binds that of the calling thread.
    void SetTimer(uint32_t intervalMs, uint32_t timerId, bool once);
    void KillTimer(uint32_t timerId);

private:
    CRUVORealTimer* const m_engine;
    std::atomic<CRUVOTaskBase*> m_task = nullptr;  // Holds a reference.
};
