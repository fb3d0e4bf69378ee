#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "network/serialisation/bi_buffer.h"
#include "xplatform/common/lock.h"
#include "xplatform/common/strutf8.h"
#include "xplatform/common/thread.h"

// One message. Slots are swapped rather than copied, and keep their memory for later messages.
struct ThreadModelSlot {
    void clear() {
        payload.clear();
        value = 0;
    }

    std::vector<uint8_t> payload;
    uint64_t value = 0;
};

// A worker thread that handles byte messages in order. At most three wait; a fourth displaces the oldest.
//
// Any thread may post. Start and Stop belong to the owner and must not be called from the handler. A derived class
// calls Stop in its destructor, because the thread calls into it.
class CRUVOThreadModelBase {
public:
    CRUVOThreadModelBase() = default;
    CRUVOThreadModelBase(const CRUVOThreadModelBase&) = delete;
    CRUVOThreadModelBase& operator=(const CRUVOThreadModelBase&) = delete;
    virtual ~CRUVOThreadModelBase();

    // Discards what was posted before. On a started worker it only stores `parameter`; `detail` is merely logged.
    bool Start(uint32_t parameter, uint32_t detail);

    // Waits for the thread's end; messages that still wait may go unhandled. Always true.
    bool Stop();

    // Both copy the bytes, and are false without any. The second sends the header's length (32 bits, in host byte
    // order), the header and the body as one message.
    bool Post(const void* data, uint32_t length, uint64_t value);
    bool PostWithHeader(const bi_buffer& body, const bi_buffer& header, uint64_t value);

    // Makes the worker look for messages. Always true.
    bool Wake();

    // Handles messages on the calling thread, beside the worker, until Stop. Returns at once when not started.
    void Run();

protected:
    // Runs with no lock held. The data is valid during the call, and `reserved` is 0.
    virtual void OnThreadMessage(const void* data, uint32_t length, uint64_t reserved, uint64_t value) = 0;

    uint32_t m_startParameter = 0;
    ruvo::strutf8 m_name;  // For the log.

private:
    static void ThreadProc(void* self);

    void HandleMessages();
    bool TakeMessage(ThreadModelSlot& current);
    void Enqueue(std::initializer_list<std::string_view> pieces, uint64_t value);
    ThreadModelSlot& NextWriteSlot();
    void RotateRing();

    ruvothread_t* m_thread = nullptr;
    std::atomic<bool> m_running = false;
    ruvolock_section m_runLock;  // Held by a thread in Run, which may be waiting for the event.

    ruvolock_section m_lock;                // Guards the fields below.
    HANDLE m_event = nullptr;               // Auto-reset. It stays the same while m_running is set.
    std::array<ThreadModelSlot, 3> m_ring;  // The first m_queued slots wait, oldest first.
    size_t m_queued = 0;
};
