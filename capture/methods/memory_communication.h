#pragma once

#include <string>

#include "capture/win32/kernel_object.h"

// The macro would rename the method below. The window function is always called as SendMessageW.
#undef SendMessage

// One end of a request and reply channel between two processes, which holds one message at a time. The objects and the
// layout are in docs/formats/remote-channel.md. For one thread at a time.
class MemoryCommunication {
public:
    enum class Role : uint32_t { Client = 0, Service = 1 };

    // The peer holds the lock for one short copy. One that holds it this long may never let go.
    static constexpr DWORD kLockTimeoutMs = 1000;

    explicit MemoryCommunication(Role role) : m_role(role) {}

    // Opens the channel's objects, or creates those that the peer has not. May be called again.
    bool Connect(const wchar_t* name, uint32_t capacity);

    // Both give a wait code: WAIT_OBJECT_0 for success, WAIT_TIMEOUT, WAIT_ABANDONED when the peer died holding the
    // lock, or WAIT_FAILED. A message is cut to the capacity. A receive that fails leaves `message` alone.
    DWORD SendMessage(const void* bytes, size_t length);
    DWORD RecvMessage(std::string& message, DWORD timeoutMs);

private:
    // Runs `access` on the section's bytes under the lock.
    template <typename Access>
    DWORD WithSection(const char* operation, Access access);

    HANDLE OwnEvent() const { return (m_role == Role::Client ? m_clientSendEvent : m_serviceSendEvent).GetHandle(); }
    HANDLE PeerEvent() const { return (m_role == Role::Client ? m_serviceSendEvent : m_clientSendEvent).GetHandle(); }

    const Role m_role;
    KernelObject::FileMappingObject m_section;
    KernelObject::EventObject m_clientSendEvent;
    KernelObject::EventObject m_serviceSendEvent;
    KernelObject::MutexObject m_memoryLock;
};
