#include "xplatform/common/task.h"

#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <utility>

#include "xplatform/common/event.h"
#include "xplatform/common/fevent.h"
#include "xplatform/common/log.h"
#include "xplatform/common/process_exit.h"
#include "xplatform/common/ref_ptr.h"
#include "xplatform/common/task_queue.h"

namespace {

constexpr char kTag[] = "task";
constexpr uint64_t kPollWithoutEventMs = 10;

const char* Printable(const char* name) {
    return name ? name : "unname";
}

// A delay too long for the clock means "never".
uint64_t DueTick(uint64_t delayMs) {
    const uint64_t now = GetTickCount64();
    return now + std::min(delayMs, UINT64_MAX - now);
}

}  // namespace

template <typename Operation, typename... Arguments>
auto CRUVOTaskBase::WithQueue(Operation operation, Arguments&&... arguments) {
    const ruvolock_guard guard(&m_lock);
    return (*m_queue.*operation)(std::forward<Arguments>(arguments)...);
}

CRUVOTaskBase::CRUVOTaskBase(const char* name, uint32_t pollIntervalMs, uint32_t priority)
    : m_name(name),
      m_pollIntervalMs(pollIntervalMs),
      m_priority(priority),
      // Auto-reset: a wait takes the signal, and a signal that finds no wait stays for the next one.
      m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_queue(std::make_unique<tagTaskQueue>()) {
    RUVOLOG_BASE(RUVOLOG_NOTICE, kTag, "create a Task[%s]", Printable(name));
}

CRUVOTaskBase::~CRUVOTaskBase() {
    Join();
    RUVOLOG_BASE(RUVOLOG_NOTICE, kTag, "delete a Task[%s][%d]", Printable(GetName()), GetThreadId());
    if (ruvo_process_is_exiting()) {
        // A thread may have died in the middle of changing the queue.
        static_cast<void>(m_queue.release());
    } else {
        // Releasing a call may cancel or queue others, which needs the queue whole.
        m_queue->DropAll();
    }
    if (m_wake) {
        ruvoevent_destroy(m_wake);
    }
}

bool CRUVOTaskBase::Release() {
    if (ReleaseUnlessLast()) {
        return false;
    }
    if (IsCurrentThread() && !m_ownedByThread) {
        // The loop is further up the stack. ThreadMain drops the reference when it has ended.
        RequestStop();
        m_ownedByThread = true;
        return false;
    }
    // The calls that are still to run may take references of their own.
    Join();
    return CRefCountSafe::Release();
}

bool CRUVOTaskBase::Start() {
    if (m_thread) {
        RUVOLOG_BASE(RUVOLOG_WARNING, kTag, "thread[%d] aready started!", ruvothread_selfid());
        return false;
    }
    const ruvolock_guard guard(&m_lock);
    m_threadId = 0;
    m_thread = ruvothread_create(ThreadMain, this, m_priority);
    m_looping = m_thread != nullptr;
    return m_looping;
}

bool CRUVOTaskBase::Stop() {
    if (!m_thread) {
        RUVOLOG_BASE(RUVOLOG_WARNING, kTag, "thread[%d] has not started yet!", ruvothread_selfid());
        return false;
    }
    RequestStop();
    if (!IsCurrentThread()) {
        Join();
    }
    return true;
}

void CRUVOTaskBase::Join() {
    if (ruvothread_t* thread = m_thread) {
        RequestStop();
        if (IsCurrentThread()) {
            ruvothread_free(thread);
        } else {
            ruvothread_terminate(thread);
        }
        m_thread = nullptr;
    }
}

void CRUVOTaskBase::RequestStop() {
    m_stop = true;
    ruvoevent_signal(m_wake);
}

void CRUVOTaskBase::ThreadMain(void* task) {
    auto* self = static_cast<CRUVOTaskBase*>(task);
    self->RunLoop();
    // The keys must not outlive what they point to.
    ruvothread_setkey(RUVOTHREAD_KEY_TASK, nullptr);
    ruvothread_setname(nullptr);
    if (self->m_ownedByThread) {
        self->Release();
    }
}

void CRUVOTaskBase::RunLoop() {
    RUVOLOG_BASE(RUVOLOG_NOTICE, kTag, "enter Runloop");
    const bool keysSet = SetThreadKeys();
    {
        // Start holds the lock until it has stored the thread.
        const ruvolock_guard guard(&m_lock);
        m_looping = keysSet;
    }
    if (!keysSet) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "thread[%d] stop exceptly!", ruvothread_selfid());
        return;
    }
    m_threadId = ruvothread_selfid();
    OnThreadStart();
    while (KeepLooping()) {
        if (!ProcessQueue()) {
            WaitForWork();
        }
    }
    RUVOLOG_BASE(RUVOLOG_NOTICE, kTag, "thread %s will stop", Printable(GetName()));
    OnThreadStop();
}

// The event is signalled after every change that asks for a pass and stays so until a wait takes it, so a call that
// is queued after the pass that found nothing ends the wait at once.
void CRUVOTaskBase::WaitForWork() {
    uint64_t timeout = m_pollIntervalMs;
    // A thread that spins looks at the queue again at once anyway.
    if (const std::optional<uint64_t> due = timeout == 0 ? std::nullopt : WithQueue(&tagTaskQueue::NextDue)) {
        const uint64_t now = GetTickCount64();
        // A call due in 49.7 days or more must not turn the wait into one without end.
        timeout = std::min({timeout, *due > now ? *due - now : 0, uint64_t{INFINITE - 1}});
    }
    if (m_wake) {
        WaitForSingleObject(m_wake, static_cast<DWORD>(timeout));
    } else {
        // Without an event the thread can only poll.
        ruvothread_sleep(static_cast<uint32_t>(std::min<uint64_t>(timeout, kPollWithoutEventMs)));
    }
}

bool CRUVOTaskBase::SetThreadKeys() {
    return ruvothread_setkey(RUVOTHREAD_KEY_TASK, this) == 0 && (!GetName() || ruvothread_setname(GetName()) == 0);
}

bool CRUVOTaskBase::KeepLooping() {
    if (!m_stop) {
        return true;
    }
    const ruvolock_guard guard(&m_lock);
    m_looping = m_queue->HasImmediate();
    return m_looping;
}

void CRUVOTaskBase::OnThreadStart() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
}

void CRUVOTaskBase::OnThreadStop() {
    RUVOLOG_BASE(RUVOLOG_NOTICE, kTag, "thread %s stop", Printable(GetName()));
    CoUninitialize();
}

bool CRUVOTaskBase::ProcessQueue() {
    const uint64_t now = GetTickCount64();
    DropCancelled();
    const bool tookImmediate = RunImmediate();
    const bool tookDue = RunDue(now);
    return tookImmediate || tookDue;
}

void CRUVOTaskBase::DropCancelled() {
    tagTaskQueue::ItemList cancelled;
    WithQueue(&tagTaskQueue::TakeCancelled, cancelled);
}

bool CRUVOTaskBase::RunImmediate() {
    const std::optional<tagTaskItem> item = WithQueue(&tagTaskQueue::TakeImmediate);
    if (item) {
        item->call.Invoke();
    }
    return item.has_value();
}

bool CRUVOTaskBase::RunDue(uint64_t now) {
    std::optional<tagTaskItem> item = WithQueue(&tagTaskQueue::TakeDue, now);
    if (!item) {
        return false;
    }
    const uint32_t result = item->call.Invoke();
    if (!item->periodic) {
        return true;
    }
    if (result == tagCallTask::kOwnerGone) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag,
                     "object is not valid anymore for task[%d], just remove it! please call CancelTask when object "
                     "destroyed....",
                     item->id);
        WithQueue(&tagTaskQueue::Retire, item->id);
    } else {
        item->due = DueTick(item->interval);
        WithQueue(&tagTaskQueue::Schedule, *item);
    }
    return true;
}

uint32_t CRUVOTaskBase::Push(uint32_t (tagTaskQueue::*push)(tagTaskItem), const tagTaskItem& item) {
    if (ruvo_process_is_exiting()) {
        return 0;
    }
    const uint32_t id = WithQueue(push, item);
    if (id == 0) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "not enough space to place more task!");
    } else {
        ruvoevent_signal(m_wake);
    }
    return id;
}

CRUVOTaskIO::CRUVOTaskIO(const char* name, uint32_t pollIntervalMs, uint32_t priority)
    : CRUVOTaskBase(name, pollIntervalMs, priority), m_table(ruvofevent_table_new()) {}

CRUVOTaskIO::~CRUVOTaskIO() {
    Join();
}

bool CRUVOTaskIO::ProcessQueue() {
    const bool tookCall = CRUVOTaskBase::ProcessQueue();
    const bool dispatched = ruvofevent_dispatch(m_table.get()) > 0;
    return tookCall || dispatched;
}

CRUVOTaskWin::CRUVOTaskWin(const char* name, uint32_t pollIntervalMs)
    : CRUVOTaskBase(name, pollIntervalMs, RUVOTHREAD_PRIORITY_NORMAL) {}

CRUVOTaskWin::~CRUVOTaskWin() {
    Join();
}

void CRUVOTaskWin::OnThreadStop() {
    CoUninitialize();
}

CRUVOTaskWin* ruvotask_create_win(const char* name, uint32_t poll_interval_ms) {
    return new CRUVOTaskWin(name, poll_interval_ms);
}

uint32_t ruvotask_push(CRUVOTaskBase* task, const tagCallTask& call) {
    if (!task) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "push task illegal argument!");
        return 0;
    }
    return task->Push(&tagTaskQueue::PushImmediate, {.call = call});
}

uint32_t ruvotask_push_delay(CRUVOTaskBase* task, const tagCallTask& call, uint64_t delay_ms, uint32_t repeat) {
    if (!task) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "push delay illegal argument!");
        return 0;
    }
    return task->Push(&tagTaskQueue::PushDelayed,
                      {.call = call, .periodic = repeat == 1, .interval = delay_ms, .due = DueTick(delay_ms)});
}

bool ruvotask_cancel(CRUVOTaskBase* task, uint32_t id) {
    if (!task || id == 0) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "cancel task illegal argument!");
        return false;
    }
    if (!ruvo_process_is_exiting()) {
        task->WithQueue(&tagTaskQueue::Cancel, id);
    }
    return true;
}

void ruvotask_hand_over(CRUVOTaskBase* task, const tagCallTask& call) {
    if (ruvo_process_is_exiting()) {
        return;
    }
    if (task->IsCurrentThread()) {
        call.Invoke();
        return;
    }
    // The step may drop the reference through which the caller reached the task.
    const ruvo::ref_ptr<CRUVOTaskBase> keep(task);
    const ruvolock_guard guard(&task->m_lock);
    if (task->m_looping) {
        ruvotask_push(task, call);
    } else {
        // The lock keeps out the steps of other threads.
        call.Invoke();
    }
}

CRUVOTaskBase* ruvotask_current() {
    return static_cast<CRUVOTaskBase*>(ruvothread_getkeyvalue(RUVOTHREAD_KEY_TASK));
}

uint32_t ruvotask_push_current(const tagCallTask& call) {
    return ruvotask_push(ruvotask_current(), call);
}

uint32_t ruvotask_push_delay_current(const tagCallTask& call, uint64_t delay_ms, uint32_t repeat) {
    return ruvotask_push_delay(ruvotask_current(), call, delay_ms, repeat);
}

bool ruvotask_cancel_current(uint32_t id) {
    return ruvotask_cancel(ruvotask_current(), id);
}

ruvofevent_table* ruvotask_current_fevent_table() {
    const auto* task = dynamic_cast<const CRUVOTaskIO*>(ruvotask_current());
    return task ? task->GetEventTable() : nullptr;
}
