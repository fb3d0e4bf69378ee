#include "xplatform/common/timer.h"

#include "xplatform/common/log.h"
#include "xplatform/common/process_exit.h"

namespace {

constexpr char kTag[] = "Timer";

CRUVORealTimer* CreateEngine(bool withLock, CRUVOTimerBase* sink) {
    auto* engine = new CRUVORealTimer(withLock);
    engine->SetSink(sink);
    return engine;
}

void RetireEngine(CRUVORealTimer* engine) {
    engine->KillTimer(kRuvoAllTimers);
    engine->SetSink(nullptr);
    // A thread that died with the process may have left the engine half changed.
    if (!ruvo_process_is_exiting()) {
        engine->Release();
    }
}

void CancelCall(const tagTimerItem& timer) {
    ruvotask_cancel(timer.task.get(), timer.taskId);
}

}  // namespace

CRUVORealTimer::CRUVORealTimer(bool withLock) : m_lock(withLock ? std::make_unique<ruvolock_section>() : nullptr) {}

void CRUVORealTimer::SetTimer(CRUVOTaskBase* task, uint32_t intervalMs, uint32_t timerId, bool once) {
    if (!task || ruvo_process_is_exiting()) {
        return;
    }
    if (!m_lock && task->GetThreadId() != ruvothread_selfid()) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "SetTimer fail, in other thread curthread[%u] != [%u]", ruvothread_selfid(),
                     task->GetThreadId());
        return;
    }
    // Outlives the lock: dropping the last reference to a task waits for its thread, which may be about to fire.
    tagTimerItem replaced;
    const ruvolock_quiet_guard guard(m_lock.get());
    tagTimerItem& timer = m_timers[timerId];
    replaced = timer;
    if (replaced.task) {
        CancelCall(replaced);
    }
    const auto argument = ruvo::ref_ptr<CRUVORealTimerArg>::adopt(new CRUVORealTimerArg(timerId));
    timer.task = task;
    timer.taskId = ruvotask_push_delay(task, ruvotimer_bind_call(this, argument.get()), intervalMs, once ? 0 : 1);
    timer.once = once;
    timer.argument = argument.get();
}

void CRUVORealTimer::KillTimer(uint32_t timerId) {
    if (ruvo_process_is_exiting()) {
        return;
    }
    // Outlives the lock, as in SetTimer.
    ruvo::map<uint32_t, tagTimerItem> killed;
    const ruvolock_quiet_guard guard(m_lock.get());
    if (timerId == kRuvoAllTimers) {
        killed = m_timers;
        m_timers.clear();
    } else if (auto entry = m_timers.extract(timerId)) {
        killed.insert_node(entry);
    }
    for (const auto& entry : killed) {
        CancelCall(entry.value);
    }
}

uint32_t CRUVORealTimer::FireTimer(uint64_t engine, CRefCount* argument) {
    auto* self = reinterpret_cast<CRUVORealTimer*>(engine);
    const auto& fired = *static_cast<const CRUVORealTimerArg*>(argument);
    if (!self->ClaimFiring(fired)) {
        RUVOLOG_BASE(RUVOLOG_NOTICE, kTag, "Timer not Exist [%u]", fired.timerId);
        return 1;
    }
    if (CRUVOTimerBase* sink = self->m_sink) {
        sink->OnTimer(fired.timerId);
    }
    return 0;
}

bool CRUVORealTimer::ClaimFiring(const CRUVORealTimerArg& argument) {
    const ruvolock_quiet_guard guard(m_lock.get());
    const auto entry = m_timers.find(argument.timerId);
    if (entry == m_timers.end() || entry->value.argument != &argument) {
        return false;
    }
    if (entry->value.once) {
        m_timers.erase(entry);
    }
    return true;
}

tagCallTask ruvotimer_bind_call(CRUVORealTimer* target, CRUVORealTimerArg* argument) {
    return tagCallTask(target->GetOwner(), reinterpret_cast<uint64_t>(target), CRUVORealTimer::FireTimer, argument);
}

CRUVOTimer_MultiThread::CRUVOTimer_MultiThread() : m_engine(CreateEngine(true, this)) {}

CRUVOTimer_MultiThread::~CRUVOTimer_MultiThread() {
    RetireEngine(m_engine);
}

void CRUVOTimer_MultiThread::SetTimer(CRUVOTaskBase* task, uint32_t intervalMs, uint32_t timerId, bool once) {
    m_engine->SetTimer(task, intervalMs, timerId, once);
}

CRUVOTimer::CRUVOTimer(bool multithread, CRUVOTaskBase* task) : m_engine(CreateEngine(multithread, this)) {
    SetTask(task);
}

CRUVOTimer::~CRUVOTimer() {
    RetireEngine(m_engine);
    if (CRUVOTaskBase* task = m_task) {
        task->Release();
    }
}

void CRUVOTimer::SetTask(CRUVOTaskBase* task) {
    if (task == m_task) {
        return;
    }
    KillTimer(kRuvoAllTimers);
    if (task) {
        task->AddRef();
    }
    if (CRUVOTaskBase* previous = m_task.exchange(task)) {
        previous->Release();
    }
}

void CRUVOTimer::SetTimer(uint32_t intervalMs, uint32_t timerId, bool once) {
    if (!m_task) {
        CRUVOTaskBase* current = ruvotask_current();
        if (!current) {
            RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "SetTimer Fail, Task = NULL");
            return;
        }
        // Of two tasks that get here at once, the first is bound.
        if (CRUVOTaskBase* none = nullptr; m_task.compare_exchange_strong(none, current)) {
            current->AddRef();
        }
    }
    m_engine->SetTimer(m_task, intervalMs, timerId, once);
}

void CRUVOTimer::KillTimer(uint32_t timerId) {
    if (m_task) {
        m_engine->KillTimer(timerId);
    }
}
