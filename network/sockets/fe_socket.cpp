#include "network/sockets/fe_socket.h"

#include "network/sockets/socket_calls.h"

void ruvosocket_fevent_callback(ruvofevent_table*, uint64_t, uint32_t fired, void* context) {
    const ruvo::ref_ptr proxy(static_cast<CFEventProxy*>(context));
    CRUVOFESocket* const socket = proxy ? proxy->GetTarget() : nullptr;
    if (!socket || !socket->m_sink) {
        return;
    }
    if ((fired & RUVOFEVENT_EXCEPTION) || ((fired & RUVOFEVENT_READ) && socket->PeerHasClosed())) {
        socket->Close();
        socket->m_sink->OnClose();
        return;
    }
    // A handler may destroy the socket or give up the handle, and the other events are void then.
    const auto deliver = [&, detachCount = socket->m_detachCount](uint32_t event) {
        return (fired & event) && proxy->GetTarget() && socket->m_detachCount == detachCount && socket->m_sink;
    };
    if (deliver(RUVOFEVENT_READ)) {
        socket->m_sink->OnReadable();
    }
    if (deliver(RUVOFEVENT_WRITE)) {
        socket->m_sink->OnWritable(socket);
    }
    if (deliver(RUVOFEVENT_TIMEOUT)) {
        socket->m_sink->OnTimeout();
    }
}

void ruvosocket_fevent_release(ruvofevent_table*, uint64_t, void* context) {
    if (context) {
        static_cast<CFEventProxy*>(context)->Release();
    }
}

CRUVOFESocket::CRUVOFESocket(CRUVOFESocketSink* sink)
    : m_table(ruvotask_current_fevent_table()),
      m_task(m_table ? ruvotask_current() : nullptr),
      m_proxy(ruvo::ref_ptr<CFEventProxy>::adopt(new CFEventProxy(this))),
      m_sink(sink) {}

CRUVOFESocket::~CRUVOFESocket() {
    m_proxy->SetTarget(nullptr);
    Close();
}

void CRUVOFESocket::Attach(SOCKET handle) {
    if (const SOCKET previous = Detach(); previous != handle) {
        ruvosocket_close(previous);
    }
    if (HasTask()) {
        m_handle = handle;
    } else {
        ruvosocket_close(handle);
    }
}

SOCKET CRUVOFESocket::Detach() {
    ChangeEvents(RUVOFEVENT_ALL, true);
    m_listening = false;
    ++m_detachCount;
    const ruvolock_guard guard(&m_handleLock);
    return m_handle.exchange(INVALID_SOCKET);
}

bool CRUVOFESocket::Close() {
    return ruvosocket_close(Detach());
}

bool CRUVOFESocket::ChangeEvents(uint32_t events, bool remove) {
    if (!ruvosocket_is_valid(m_handle)) {
        return false;
    }
    if (events == RUVOSOCKET_EVENT_ACCEPT) {
        events = RUVOFEVENT_READ;
        m_listening = !remove;
    }
    if (remove) {
        return ruvofevent_remove(m_table, m_handle, events) == 0;
    }
    if (ruvofevent_exist(m_table, m_handle)) {
        return ruvofevent_modify(m_table, m_handle, events) == 0;
    }
    return KeepProxyIfRegistered(ruvofevent_add(m_table, m_handle, events, events & ~RUVOFEVENT_WRITE,
                                                ruvosocket_fevent_callback, m_proxy.get(), ruvosocket_fevent_release));
}

bool CRUVOFESocket::AddEventsOnce(uint32_t events, uint32_t timeoutMs) {
    if (!ruvosocket_is_valid(m_handle)) {
        return false;
    }
    ChangeEvents(RUVOFEVENT_ALL, true);
    m_listening = events == RUVOSOCKET_EVENT_ACCEPT;
    return KeepProxyIfRegistered(ruvofevent_addonce(m_table, m_handle, m_listening ? RUVOFEVENT_READ : events,
                                                    ruvosocket_fevent_callback, m_proxy.get(), timeoutMs,
                                                    ruvosocket_fevent_release));
}

int32_t CRUVOFESocket::Send(const void* data, uint32_t length) {
    return WithHandle([=](SOCKET handle) {
        if (!data || length == 0 || !ruvosocket_is_valid(handle)) {
            return SOCKET_ERROR;
        }
        return send(handle, static_cast<const char*>(data), static_cast<int>(length), 0);
    });
}

void CRUVOFESocket::RequestReadWrite() {
    if (!HasTask()) {
        return;
    }
    if (m_task->IsCurrentThread()) {
        ChangeEvents(RUVOSOCKET_EVENTS_READ_WRITE, false);
    } else if (!m_requestQueued.exchange(true)) {
        // One queued request serves all that come before it runs, so a busy sender cannot flood the task.
        const auto request = [proxy = m_proxy] {
            if (CRUVOFESocket* socket = proxy->GetTarget()) {
                socket->m_requestQueued = false;
                socket->ChangeEvents(RUVOSOCKET_EVENTS_READ_WRITE, false);
            }
        };
        ruvotask_hand_over(m_task.get(), tagCallTask::For(request));
    }
}

bool CRUVOFESocket::PeerHasClosed() const {
    return m_readCheck && !m_listening && ruvosocket_available(m_handle) == 0;
}

bool CRUVOFESocket::KeepProxyIfRegistered(int result) {
    if (result == 0) {
        m_proxy->AddRef();
    }
    return result == 0;
}
