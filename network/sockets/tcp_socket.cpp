#include "network/sockets/tcp_socket.h"

void CRUVOTCPSocket::Attach(SOCKET handle) {
    m_core.Attach(handle);
    m_core.ChangeEvents(RUVOSOCKET_EVENTS_READ_WRITE, false);
}

int32_t CRUVOTCPSocket::Send(const void* data, uint32_t length) {
    const int32_t sent = m_core.Send(data, length);
    // Asked for earlier, from another thread, OnSend could come and go before this send had used up the room.
    RequestOnSend();
    return sent;
}

int32_t CRUVOTCPSocket::Recv(void* buffer, uint32_t capacity) {
    if (!buffer || capacity == 0 || !ruvosocket_is_valid(GetHandle())) {
        return SOCKET_ERROR;
    }
    return recv(GetHandle(), static_cast<char*>(buffer), static_cast<int>(capacity), 0);
}

void CRUVOTCPSocket::Tell(void (CRUVOITCPSocketSink::*event)(CRUVOITCPSocket*)) {
    if (m_sink) {
        (m_sink->*event)(this);
    }
}
