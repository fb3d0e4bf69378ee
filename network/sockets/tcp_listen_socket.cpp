#include "network/sockets/tcp_listen_socket.h"

bool CRUVOTCPListenSocket::Listen(const char* address, uint16_t port, uint32_t acceptTimeoutMs, int32_t backlog) {
    const SOCKET handle = ruvosocket_create_nonblocking(true, AF_INET);
    uint16_t boundPort = 0;
    if (!ruvosocket_bind(handle, address, port) || !ruvosocket_listen(handle, backlog) ||
        !ruvosocket_get_local_port(handle, &boundPort) || !Attach(handle, acceptTimeoutMs)) {
        ruvosocket_close(handle);
        return false;
    }
    if (m_sink) {
        m_sink->OnListen(boundPort, this);
    }
    return true;
}

bool CRUVOTCPListenSocket::Attach(SOCKET handle, uint32_t acceptTimeoutMs) {
    if (!ruvosocket_is_valid(handle) || !m_core.HasTask()) {
        return false;
    }
    m_core.Attach(handle);
    m_acceptTimeoutMs = acceptTimeoutMs;
    if (!AwaitConnection()) {
        m_core.Detach();
        return false;
    }
    return true;
}

void CRUVOTCPListenSocket::Close() {
    m_core.Close();
    m_acceptTimeoutMs = 0;
}

void CRUVOTCPListenSocket::OnReadable() {
    AwaitConnection();
    if (m_sink) {
        m_sink->OnAccept(this);
    }
}

void CRUVOTCPListenSocket::OnClose() {
    if (m_sink) {
        m_sink->OnClose(this);
    }
}

bool CRUVOTCPListenSocket::AwaitConnection() {
    return m_acceptTimeoutMs == kRuvoNoAcceptTimeout ? m_core.ChangeEvents(RUVOSOCKET_EVENT_ACCEPT, false)
                                                     : m_core.AddEventsOnce(RUVOSOCKET_EVENT_ACCEPT, m_acceptTimeoutMs);
}
