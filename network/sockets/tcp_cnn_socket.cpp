#include "network/sockets/tcp_cnn_socket.h"

#include "network/sockets/socket_calls.h"
#include "xplatform/common/log.h"

void CRUVOTCPCnnSocket::SetLocalAddress(const char* address, uint16_t port) {
    m_localAddress = address;
    m_localPort = port;
}

bool CRUVOTCPCnnSocket::Connect(const char* host, uint16_t port, uint32_t timeoutMs) {
    const SOCKET handle = m_core.HasTask() ? ruvosocket_create_nonblocking(true, AF_INET) : INVALID_SOCKET;
    if (!ruvosocket_is_valid(handle)) {
        return false;
    }
    if (!m_localAddress.empty() && !ruvosocket_bind(handle, m_localAddress.c_str(), m_localPort)) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kRuvoSocketLogTag, "CRUVOTCPCnnSocket::Connect ruvosocket_bind failed.");
    }
    if (!ruvosocket_connect(handle, host, port)) {
        ruvosocket_close(handle);
        return false;
    }
    m_core.Attach(handle);
    if (!m_core.AddEventsOnce(RUVOSOCKET_EVENTS_READ_WRITE, timeoutMs)) {
        m_core.Close();
        return false;
    }
    return true;
}

void CRUVOTCPCnnSocket::Finish(bool connected, bool error) {
    // What is still armed would report a second outcome if the owner were slow to detach.
    m_core.ChangeEvents(RUVOFEVENT_ALL, true);
    if (m_sink) {
        m_sink->OnConnect(connected, this, error);
    }
}
