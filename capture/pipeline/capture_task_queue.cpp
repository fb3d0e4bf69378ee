#include "capture/pipeline/capture_task_queue.h"

namespace {

constexpr uint32_t kTimerId = 10086;
constexpr uint32_t kEveryPass = 0;
// Reached only before the first tick and after the last, when spinning at this priority could starve the whole host.
constexpr uint32_t kPollMs = 1;

}  // namespace

IRuvoCaptureTaskQueue::IRuvoCaptureTaskQueue(RUVO::BASE::CRuvoQueueRunner* runner)
    : m_runner(runner),
      m_task(
          ruvo::ref_ptr<CRUVOTaskIO>::adopt(new CRUVOTaskIO("capture", kPollMs, RUVOTHREAD_PRIORITY_TIME_CRITICAL))) {
    m_task->Start();
    SetTask(m_task.get());
}

IRuvoCaptureTaskQueue::~IRuvoCaptureTaskQueue() {
    Shutdown();
}

void IRuvoCaptureTaskQueue::StartTicking() {
    if (m_runner) {
        m_runner->PostTask([this] { SetTimer(kEveryPass, kTimerId, false); }, m_task.get());
    }
}

std::shared_ptr<const RuvoTaskCompletion> IRuvoCaptureTaskQueue::Close() {
    const std::lock_guard lock(m_mutex);
    if (!m_closed) {
        m_closed = std::make_shared<RuvoTaskCompletion>();
        const auto finish = [this] {
            KillTimer(kTimerId);
            RunPendingTasks();
        };
        // At process exit the thread is gone and refuses the call.
        if (!m_runner || !m_task->IsRunning() || m_runner->PostTask(finish, m_task.get(), 0, m_closed) == 0) {
            SetEvent(m_closed->event.get());
        }
        SetEvent(m_work.get());
    }
    return m_closed;
}

void IRuvoCaptureTaskQueue::Shutdown() {
    Close();
    if (m_task->IsRunning()) {
        m_task->Stop();
    }
    SetTask(nullptr);
    while (RunPendingTasks()) {
    }
}

bool IRuvoCaptureTaskQueue::IsRunning() const {
    const std::lock_guard lock(m_mutex);
    return m_running;
}

void IRuvoCaptureTaskQueue::Enqueue(std::packaged_task<void()> task) {
    const std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(task));
    SetEvent(m_work.get());
    if (m_running || m_wakePosted || m_closed || !m_runner) {
        return;
    }
    const auto wake = [this] {
        {
            const std::lock_guard wakeLock(m_mutex);
            m_wakePosted = false;
        }
        RunPendingTasks();
    };
    m_wakePosted = m_runner->PostTask(wake, m_task.get()) != 0;
}

void IRuvoCaptureTaskQueue::WaitForWork(DWORD ms) const {
    if (!m_work || WaitForSingleObject(m_work.get(), ms) == WAIT_FAILED) {
        Sleep(ms);
    }
}

bool IRuvoCaptureTaskQueue::RunPendingTasks() {
    std::list<std::packaged_task<void()>> tasks;
    {
        const std::lock_guard lock(m_mutex);
        tasks.swap(m_pending);
    }
    for (std::packaged_task<void()>& task : tasks) {
        task();
    }
    return !tasks.empty();
}
