#include "network/utilities/thread_model.h"

#include <algorithm>
#include <utility>

#include "xplatform/common/event.h"
#include "xplatform/common/log.h"
#include "xplatform/common/process_exit.h"

namespace {

constexpr char kTag[] = "udpchannel";

}  // namespace

CRUVOThreadModelBase::~CRUVOThreadModelBase() {
    Stop();
    if (m_event) {
        ruvoevent_destroy(m_event);
    }
}

bool CRUVOThreadModelBase::Start(uint32_t parameter, uint32_t detail) {
    m_startParameter = parameter;
    if (m_thread) {
        return true;
    }
    {
        const ruvolock_guard guard(&m_lock);
        if (!m_event) {
            m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        }
        if (!m_event) {
            return false;
        }
        m_queued = 0;
    }
    // Set first: a thread that woke for an early message would take the missing flag for a stop.
    m_running = true;
    m_thread = ruvothread_create(ThreadProc, this, RUVOTHREAD_PRIORITY_NORMAL);
    if (!m_thread) {
        m_running = false;
        return false;
    }
    RUVOLOG_BASE(RUVOLOG_DEBUG, kTag, "Thread[%p:%s]::Start(%u, %u)", m_thread, m_name.c_str(), parameter, detail);
    return true;
}

bool CRUVOThreadModelBase::Stop() {
    if (!m_thread || ruvo_process_is_exiting()) {
        return true;
    }
    RUVOLOG_BASE(RUVOLOG_DEBUG, kTag, "Thread[%p:%s]::Stop()", m_thread, m_name.c_str());
    m_running = false;
    Wake();
    ruvothread_terminate(std::exchange(m_thread, nullptr));

    const ruvolock_guard runGuard(&m_runLock);
    const ruvolock_guard guard(&m_lock);
    ruvoevent_destroy(std::exchange(m_event, nullptr));
    return true;
}

bool CRUVOThreadModelBase::Post(const void* data, uint32_t length, uint64_t value) {
    if (!data || length == 0) {
        return false;
    }
    Enqueue({{static_cast<const char*>(data), length}}, value);
    return true;
}

bool CRUVOThreadModelBase::PostWithHeader(const bi_buffer& body, const bi_buffer& header, uint64_t value) {
    if (body.is_empty()) {
        return false;
    }
    const uint32_t headerLength = header.length();
    Enqueue({{reinterpret_cast<const char*>(&headerLength), sizeof headerLength}, header.view(), body.view()}, value);
    return true;
}

bool CRUVOThreadModelBase::Wake() {
    const ruvolock_guard guard(&m_lock);
    if (m_event) {
        ruvoevent_signal(m_event);
    }
    return true;
}

void CRUVOThreadModelBase::Run() {
    const ruvolock_guard runGuard(&m_runLock);
    if (m_running) {
        HandleMessages();
    }
}

void CRUVOThreadModelBase::ThreadProc(void* self) {
    static_cast<CRUVOThreadModelBase*>(self)->HandleMessages();
}

void CRUVOThreadModelBase::HandleMessages() {
    ThreadModelSlot current;
    while (ruvoevent_wait(m_event) == 0 && m_running) {
        // One signal may stand for several posts.
        while (TakeMessage(current)) {
            OnThreadMessage(current.payload.data(), static_cast<uint32_t>(current.payload.size()), 0, current.value);
        }
    }
    // Stop's signal wakes one thread, and another may be in Run.
    Wake();
}

bool CRUVOThreadModelBase::TakeMessage(ThreadModelSlot& current) {
    const ruvolock_guard guard(&m_lock);
    if (m_queued == 0) {
        return false;
    }
    std::swap(current, m_ring.front());
    --m_queued;
    RotateRing();
    return true;
}

void CRUVOThreadModelBase::Enqueue(std::initializer_list<std::string_view> pieces, uint64_t value) {
    const ruvolock_guard guard(&m_lock);
    ThreadModelSlot& slot = NextWriteSlot();
    slot.clear();
    for (const std::string_view piece : pieces) {
        slot.payload.insert(slot.payload.end(), piece.begin(), piece.end());
    }
    slot.value = value;
    Wake();
}

ThreadModelSlot& CRUVOThreadModelBase::NextWriteSlot() {
    if (m_queued < m_ring.size()) {
        return m_ring[m_queued++];
    }
    RotateRing();
    return m_ring.back();
}

void CRUVOThreadModelBase::RotateRing() {
    std::rotate(m_ring.begin(), m_ring.begin() + 1, m_ring.end());
}
