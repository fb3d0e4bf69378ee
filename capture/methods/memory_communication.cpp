#include "capture/methods/memory_communication.h"

#include <algorithm>
#include <cstring>

#include "capture/control/capture_log.h"

namespace {

constexpr char kTag[] = "RuvoCaptureRemote";

// The section holds the message's length, then its bytes.
using Length = uint64_t;

// The peer may run under another account.
constexpr bool kNullDacl = true;

using OwnedMutex = win32::Unique<HANDLE, ReleaseMutex>;

bool OpenOrCreate(const char* what, auto open, auto create) {
    if (open()) {
        return true;
    }
    LOG_ERROR(kTag, "MemoryCommunication Try open %s error, GetlastError:%d", what, LastError());
    if (create()) {
        return true;
    }
    const win32::KeepLastError keep;
    LOG_ERROR(kTag, "MemoryCommunication Create %s error, GetlastError:%d", what, LastError());
    return false;
}

bool ConnectSection(KernelObject::FileMappingObject& section, const std::wstring& name, uint64_t size) {
    return OpenOrCreate(
        "memory", [&] { return section.Open(name, size); }, [&] { return section.Create(name, size, kNullDacl); });
}

bool ConnectEvent(KernelObject::EventObject& event, const std::wstring& name, const char* what) {
    return OpenOrCreate(
        what, [&] { return event.Open(name); }, [&] { return event.Create(name, false, false, kNullDacl); });
}

bool ConnectLock(KernelObject::MutexObject& lock, const std::wstring& name) {
    return OpenOrCreate(
        "memoryLock", [&] { return lock.Open(name); }, [&] { return lock.Create(name, kNullDacl); });
}

}  // namespace

bool MemoryCommunication::Connect(const wchar_t* name, uint32_t capacity) {
    if (!name) {
        return false;
    }
    const std::wstring base = name;
    return ConnectSection(m_section, base, sizeof(Length) + capacity) &&
           ConnectEvent(m_clientSendEvent, base + L"_client_send_event", "clientSendEvent") &&
           ConnectEvent(m_serviceSendEvent, base + L"_service_send_event", "serviceSendEvent") &&
           ConnectLock(m_memoryLock, base + L"_mutex");
}

template <typename Access>
DWORD MemoryCommunication::WithSection(const char* operation, Access access) {
    const DWORD code = WaitForSingleObject(m_memoryLock.GetHandle(), kLockTimeoutMs);
    // An abandoned mutex is ours too, although the message under it may be half written.
    const OwnedMutex owned(code == WAIT_OBJECT_0 || code == WAIT_ABANDONED ? m_memoryLock.GetHandle() : nullptr);
    if (code != WAIT_OBJECT_0) {
        LOG_ERROR(kTag, "MemoryCommunication %s lock memory error, dwResult:%d", operation, static_cast<int>(code));
        return code;
    }
    uint8_t* const section = m_section.GetBuffer();
    if (!section) {
        return WAIT_FAILED;
    }
    access(section, Length{m_section.GetSize() - sizeof(Length)});
    return WAIT_OBJECT_0;
}

DWORD MemoryCommunication::SendMessage(const void* bytes, size_t length) {
    const DWORD code = WithSection(__func__, [&](uint8_t* section, Length capacity) {
        const Length stored = std::min<Length>(length, capacity);
        std::memcpy(section, &stored, sizeof stored);
        std::copy_n(static_cast<const uint8_t*>(bytes), stored, section + sizeof stored);
    });
    if (code == WAIT_OBJECT_0) {
        // A message of the peer's that was never read has just been overwritten.
        ResetEvent(PeerEvent());
        SetEvent(OwnEvent());
    }
    return code;
}

DWORD MemoryCommunication::RecvMessage(std::string& message, DWORD timeoutMs) {
    if (const DWORD code = WaitForSingleObject(PeerEvent(), timeoutMs); code != WAIT_OBJECT_0) {
        LOG_ERROR(kTag, "MemoryCommunication RecvMessage error, dwResult:%d", static_cast<int>(code));
        return code;
    }
    return WithSection(__func__, [&](const uint8_t* section, Length capacity) {
        // Read exactly once: the peer need not respect the lock.
        const Length stored = *reinterpret_cast<const volatile Length*>(section);
        message.assign(reinterpret_cast<const char*>(section + sizeof stored), std::min(stored, capacity));
    });
}
