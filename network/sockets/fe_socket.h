#pragma once

// The core of every socket class: one Winsock handle, registered in the descriptor table of a CRUVOTaskIO.
//
// A socket belongs to the task on whose thread it was constructed. It is used and destroyed there, and its sink is
// called there; a sink may close or destroy the socket that calls it. A socket constructed on any other thread fails
// every operation. Sinks are not owned, and handles that are attached must be non-blocking.

#include <winsock2.h>

#include <atomic>
#include <cstdint>

#include "xplatform/common/fevent.h"
#include "xplatform/common/lock.h"
#include "xplatform/common/ref_ptr.h"
#include "xplatform/common/task.h"

// Asks for RUVOFEVENT_READ on a listening socket, where it means a waiting connection rather than bytes.
inline constexpr uint32_t RUVOSOCKET_EVENT_ACCEPT = 16;
inline constexpr uint32_t RUVOSOCKET_EVENTS_READ_WRITE = RUVOFEVENT_READ | RUVOFEVENT_WRITE;

inline constexpr char kRuvoSocketLogTag[] = "CFEventProxy";

class CRUVOFESocket;

class CRUVOFESocketSink {
public:
    virtual ~CRUVOFESocketSink() = default;
    virtual void OnReadable() = 0;
    virtual void OnWritable(CRUVOFESocket* socket) = 0;
    // The peer closed or the socket failed. The handle is closed already.
    virtual void OnClose() = 0;
    virtual void OnTimeout() {}
};

// What table entries and queued steps hold instead of the socket, which they may outlive.
class CFEventProxy : public CRefCountSafe {
public:
    explicit CFEventProxy(CRUVOFESocket* target) : m_target(target) {}

    void SetTarget(CRUVOFESocket* target) { m_target = target; }
    CRUVOFESocket* GetTarget() const { return m_target; }

private:
    CRUVOFESocket* m_target;
};

// The functions of every registration; the context is a CFEventProxy, of which the registration holds a reference.
void ruvosocket_fevent_callback(ruvofevent_table* table, uint64_t descriptor, uint32_t fired, void* context);
void ruvosocket_fevent_release(ruvofevent_table* table, uint64_t descriptor, void* context);

class CRUVOFESocket {
public:
    explicit CRUVOFESocket(CRUVOFESocketSink* sink = nullptr);
    CRUVOFESocket(const CRUVOFESocket&) = delete;
    CRUVOFESocket& operator=(const CRUVOFESocket&) = delete;
    virtual ~CRUVOFESocket();

    void SetSink(CRUVOFESocketSink* sink) { m_sink = sink; }

    // By default, a readable socket with no byte to read counts as closed by the peer.
    void DisableReadCheck() { m_readCheck = false; }

    bool HasTask() const { return m_table != nullptr; }

    // Closes the previous handle and takes over this one, with no event armed. Without a task it is closed as well.
    void Attach(SOCKET handle);
    // Gives the handle up without closing it.
    SOCKET Detach();
    bool Close();

    // Arms or disarms events. Reading stays armed, but writing fires once each time it is asked for.
    bool ChangeEvents(uint32_t events, bool remove);

    // Replaces the armed events with ones that fire once, or else time out; see ruvofevent_addonce.
    bool AddEventsOnce(uint32_t events, uint32_t timeoutMs);

    // These four may also be called from other threads, as long as the socket exists.
    SOCKET GetHandle() const { return m_handle; }
    int32_t Send(const void* data, uint32_t length);
    // Arms reading and writing, on the task.
    void RequestReadWrite();
    // Calls `use` with the handle, which the task cannot close, and Windows not give to another socket, meanwhile.
    template <typename Use>
    auto WithHandle(Use use) {
        const ruvolock_guard guard(&m_handleLock);
        return use(GetHandle());
    }

private:
    friend void ruvosocket_fevent_callback(ruvofevent_table*, uint64_t, uint32_t, void*);

    bool PeerHasClosed() const;
    bool KeepProxyIfRegistered(int result);

    ruvofevent_table* const m_table;
    const ruvo::ref_ptr<CRUVOTaskBase> m_task;
    const ruvo::ref_ptr<CFEventProxy> m_proxy;
    CRUVOFESocketSink* m_sink;
    bool m_readCheck = true;
    bool m_listening = false;
    uint32_t m_detachCount = 0;  // Tells one handle from the next, to which Windows may give the same value.

    ruvolock_section m_handleLock;  // Keeps the handle from being given up while another thread uses it.
    std::atomic<SOCKET> m_handle = INVALID_SOCKET;
    std::atomic<bool> m_requestQueued = false;
};
