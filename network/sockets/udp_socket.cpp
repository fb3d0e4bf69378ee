#include "network/sockets/udp_socket.h"

#include <new>

#include "network/sockets/net_address.h"
#include "xplatform/common/log.h"

bool CRUVOUDPSocket::Create(uint32_t, const char*, uint16_t port) {
    const SOCKET handle = ruvosocket_create_nonblocking(false, AF_INET6);
    if (!ruvosocket_is_valid(handle)) {
        return false;
    }
    if (!Adopt(handle, AF_INET6)) {
        Close();
        return false;
    }
    uint32_t sendSize, receiveSize;
    ruvosocket_raise_buffer(handle, SO_SNDBUF, kRuvoMaxDatagram, &sendSize);
    ruvosocket_raise_buffer(handle, SO_RCVBUF, kRuvoMaxDatagram, &receiveSize);
    RUVOLOG_BASE(RUVOLOG_NOTICE, kRuvoSocketLogTag, "Udp Create sendbufsize[%d] recvbufsize[%d]", sendSize,
                 receiveSize);
    if (m_sink) {
        m_sink->OnBind(true, port, this);
    }
    return true;
}

int32_t CRUVOUDPSocket::SendTo(const char* destination, uint16_t port, const void* data, uint32_t length) {
    return ruvosocket_sendto(GetHandle(), m_family, data, length, destination, port);
}

int32_t CRUVOUDPSocket::RecvFrom(void* buffer, uint32_t capacity, char* address, uint16_t* port) {
    return ruvosocket_recvfrom(GetHandle(), buffer, capacity, address, port);
}

void CRUVOUDPSocket::OnReadable() {
    if (!m_sink) {
        return;
    }
    if (!m_receiveBuffer) {
        m_receiveBuffer.reset(new (std::nothrow) char[m_receiveBufferSize]);
    }
    if (!m_receiveBuffer) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kRuvoSocketLogTag, "malloc recvbuf fail len[%u]", m_receiveBufferSize);
        return;
    }
    // Held here too, so that the data outlives a socket that the sink destroys.
    const std::shared_ptr<char[]> datagram = m_receiveBuffer;
    char address[kRuvoNetAddressTextSize] = {};
    uint16_t port = 0;
    const int32_t length = RecvFrom(datagram.get(), m_receiveBufferSize, address, &port);
    if (length > 0) {
        m_sink->OnRecv(datagram.get(), length, address, port, this);
    }
}

bool CRUVOUDPSocket::Adopt(SOCKET handle, uint32_t family) {
    m_family = static_cast<int32_t>(family);
    m_core.Attach(handle);
    return m_core.ChangeEvents(RUVOFEVENT_READ, false);
}
