#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <utility>

#include "network/sockets/channel.h"
#include "network/sockets/pending_sends.h"
#include "xplatform/common/lock.h"
#include "xplatform/common/ref_ptr.h"
#include "xplatform/common/task.h"
#include "xplatform/common/timer.h"

// What the TCP and the UDP channel share: the sink, the pending messages, and the rules that let any thread call them.
//
// A socket is used and deleted only on its own task. Another thread may take it out of the channel, under the lock, and
// then retires it to that task; what a retired socket still reports is ignored. The channel dies on its task too, so
// its sockets and its timer never call an object that is being destroyed.
template <typename Interface>
class CBIChannelBase : public Interface, public CRUVOTimer {
public:
    CBIChannelBase() : CRUVOTimer(true) {}

    bool Release() override {
        if (this->ReleaseUnlessLast()) {
            return false;
        }
        OnTask(GetTask(), [this] { this->CRefCountSafe::Release(); });
        return true;
    }

    void SetSink(CBIIChannelSink* sink) override {
        ruvo::ref_ptr other(sink);
        const ruvolock_guard guard(&m_lock);
        std::swap(m_sink, other);
    }

    bool Send(void* data, int32_t length, uint32_t* sequence, uint32_t tries, uint32_t retryIntervalMs,
              bool notify) override {
        if (!data || length <= 0 || !sequence) {
            return false;
        }
        {
            const ruvolock_guard guard(&m_lock);
            *sequence = m_pending.Add({.data = ruvo::heap_ptr<uint8_t>(static_cast<uint8_t*>(data)),
                                       .length = static_cast<uint32_t>(length),
                                       .tries_left = tries,
                                       .retry_interval_ms = retryIntervalMs,
                                       .notify = notify});
        }
        AnnounceMessage();
        return true;
    }

    bool CancelSend(uint32_t sequence) override {
        const ruvolock_guard guard(&m_lock);
        return m_pending.Cancel(sequence);
    }

    void Close(uint32_t reason) override {
        const auto self = Hold();
        // The sink hears last, because it may connect and send again.
        CBIPendingSends::Sequences dropped;
        TakePending(dropped);
        DropConnection();
        if (reason != kBIReasonSilent) {
            ReportFailures(dropped, reason);
        }
    }

    // Drops every pending message without a word.
    void ClearPending() {
        CBIPendingSends::Sequences unreported;
        TakePending(unreported);
    }

protected:
    using Task = ruvo::ref_ptr<CRUVOTaskBase>;

    static constexpr uint32_t kRetryTimer = 0;
    static constexpr uint32_t kRetryTickMs = 1000;

    // Runs on the task after Send; one call may stand for several messages.
    virtual void OnMessageAdded() = 0;
    // Retires the socket that carries the messages. Any thread.
    virtual void DropConnection() = 0;

    static uint32_t Now() { return static_cast<uint32_t>(std::time(nullptr)); }

    // Whatever may call the sink holds the channel, which the sink may release.
    ruvo::ref_ptr<CBIChannelBase> Hold() { return ruvo::ref_ptr(this); }

    // With the lock held.
    bool IsOnTask() const { return m_task && m_task->IsCurrentThread(); }

    template <typename Socket, typename Reported>
    bool IsInUse(const std::unique_ptr<Socket>& slot, const Reported* socket) {
        const ruvolock_guard guard(&m_lock);
        return slot.get() == socket;
    }

    template <typename Socket>
    void Retire(std::unique_ptr<Socket>& slot) {
        Socket* socket;
        Task task;
        {
            const ruvolock_guard guard(&m_lock);
            socket = slot.release();
            task = m_task;
        }
        if (socket) {
            OnTask(task, [socket, self = Hold()] { delete socket; });
        }
    }

    // Makes the caller's task the channel's. The sockets of the previous one must be retired already.
    void MoveToCurrentTask() {
        Task other(ruvotask_current());
        {
            const ruvolock_guard guard(&m_lock);
            std::swap(m_task, other);
            SetTask(m_task.get());
        }
        // The previous task may be on its way into OnTimer, so the channel lives until it has got past that.
        OnTask(other, [self = Hold()] {});
    }

    // Does nothing on a task that the channel has left.
    void ArmTimer(uint32_t intervalMs, uint32_t timerId, bool once) {
        const ruvolock_guard guard(&m_lock);
        if (IsOnTask()) {
            SetTimer(intervalMs, timerId, once);
        }
    }

    template <typename... Parameters, typename... Arguments>
    void Tell(void (CBIIChannelSink::*event)(Parameters...), Arguments... arguments) {
        if (const auto sink = GetSink()) {
            (sink.get()->*event)(arguments...);
        }
    }

    void ReportFailures(const CBIPendingSends::Sequences& sequences, uint32_t reason) {
        for (const uint32_t sequence : sequences) {
            Tell(&CBIIChannelSink::OnSendFail, sequence, reason);
        }
    }

    // Guards the fields of this class and of the derived one. Never held while the sink is called.
    ruvolock_section m_lock;
    CBIPendingSends m_pending;

private:
    template <typename Step>
    static void OnTask(const Task& task, Step step) {
        if (task) {
            ruvotask_hand_over(task.get(), tagCallTask::For(std::move(step)));
        } else {
            step();
        }
    }

    Task GetTask() {
        const ruvolock_guard guard(&m_lock);
        return m_task;
    }

    ruvo::ref_ptr<CBIIChannelSink> GetSink() {
        const ruvolock_guard guard(&m_lock);
        return m_sink;
    }

    void TakePending(CBIPendingSends::Sequences& notified) {
        const ruvolock_guard guard(&m_lock);
        m_pending.Clear(notified);
    }

    void AnnounceMessage() {
        const Task task = GetTask();
        if (task && task->IsCurrentThread()) {
            OnMessageAdded();
        } else if (task && !m_announcementQueued.exchange(true)) {
            OnTask(task, [task = task.get(), self = Hold()] {
                self->m_announcementQueued = false;
                // A task that has stopped sends nothing.
                if (task->IsCurrentThread()) {
                    self->OnMessageAdded();
                }
            });
        }
    }

    ruvo::ref_ptr<CBIIChannelSink> m_sink;
    Task m_task;
    std::atomic<bool> m_announcementQueued = false;  // So that a busy sender cannot flood the task.
};
