#include "network/sockets/combine_tcp_socket.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "xplatform/common/log.h"

namespace {

constexpr char kTag[] = "CombineTCP";

// A buffer grows this far beyond the packet that outgrew it.
constexpr uint32_t kHeadroom = 128;

}  // namespace

bool CRUVOCombineTCPSocket::Buffer::Reserve(uint32_t wanted, uint32_t kept) {
    if (wanted > size) {
        std::shared_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[wanted]);
        if (!larger) {
            return false;
        }
        std::copy_n(bytes.get(), kept, larger.get());
        bytes = std::move(larger);
        size = wanted;
    }
    return true;
}

CRUVOCombineTCPSocket::CRUVOCombineTCPSocket(bool withLock)
    : m_lock(withLock ? std::make_unique<ruvolock_section>() : nullptr) {
    m_inner.SetSink(this);
}

bool CRUVOCombineTCPSocket::SetPacketFormat(uint32_t headLength, ruvosocket_packet_length packetLength,
                                            uint32_t maxPacketSize) {
    if (headLength == 0 || !packetLength || maxPacketSize < headLength) {
        return false;
    }
    const ruvolock_quiet_guard guard(m_lock.get());
    m_uPacketHeadLen = headLength;
    m_pgetpklenfun = packetLength;
    m_uMaxSendPacketSize = m_uMaxRecvPacketSize = maxPacketSize;
    return true;
}

void CRUVOCombineTCPSocket::Attach(SOCKET handle) {
    const ruvolock_quiet_guard guard(m_lock.get());
    m_received = m_uRecvPacketTotalLen = 0;
    m_pendingLength = m_pendingSent = 0;
    m_inner.Attach(handle);
    RaiseSendBuffer();
    RaiseReceiveBuffer();
}

void CRUVOCombineTCPSocket::OnClose(CRUVOITCPSocket*) {
    if (m_sink) {
        m_sink->OnClose(this);
    }
}

// Completes at most one packet. The next one keeps the socket readable, and other sockets get their turn before it.
void CRUVOCombineTCPSocket::OnRecv(CRUVOITCPSocket* inner) {
    if (!m_pgetpklenfun) {
        return;
    }
    if (!Reassemble()) {
        Close();
        OnClose(inner);
    } else if (m_uRecvPacketTotalLen != 0 && m_received == m_uRecvPacketTotalLen) {
        m_uRecvPacketTotalLen = 0;
        const uint32_t length = std::exchange(m_received, 0);
        // The packet outlives a socket that the sink destroys.
        const std::shared_ptr<uint8_t[]> packet = m_receiveBuffer.bytes;
        if (m_sink) {
            m_sink->OnRecv(packet.get(), length, this);
        }
    }
}

// This and the next two return false when the connection cannot go on.
bool CRUVOCombineTCPSocket::Reassemble() {
    if (m_uRecvPacketTotalLen == 0) {
        if (!ReceiveUpTo(m_uPacketHeadLen)) {
            return false;
        }
        if (m_received < m_uPacketHeadLen) {
            return true;
        }
        if (!ExamineHead()) {
            return false;
        }
    }
    return ReceiveUpTo(m_uRecvPacketTotalLen);
}

bool CRUVOCombineTCPSocket::ReceiveUpTo(uint32_t target) {
    // SetPacketFormat may have changed the size, or the head length, in the middle of a packet.
    if (!m_receiveBuffer.Reserve(std::max(m_uMaxRecvPacketSize, target), m_received)) {
        return false;
    }
    if (m_received < target) {
        const uint32_t wanted = std::min(GetAvailable(), target - m_received);
        m_received += std::max(m_inner.Recv(m_receiveBuffer.bytes.get() + m_received, wanted), 0);
    }
    return true;
}

bool CRUVOCombineTCPSocket::ExamineHead() {
    uint32_t total = 0;
    if (!m_pgetpklenfun(m_receiveBuffer.bytes.get(), m_received, &total) || total < m_received) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "m_pgetpklenfun fail or m_uRecvPacketTotalLen[%u] < m_uPacketHeadLen[%u]",
                     total, m_uPacketHeadLen);
        return false;
    }
    if (total >= MAX_PACKET_LEN) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "m_pgetpklenfun m_uRecvPacketTotalLen[%u] > MAX_PACKET_LEN[%u]", total,
                     MAX_PACKET_LEN);
        return false;
    }
    if (total > m_uMaxRecvPacketSize) {
        RUVOLOG_BASE(RUVOLOG_NOTICE, kTag, "Reset m_uMaxRecvPacketSize[%u->%u]", m_uMaxRecvPacketSize,
                     total + kHeadroom);
        m_uMaxRecvPacketSize = total + kHeadroom;
        RaiseReceiveBuffer();
    }
    m_uRecvPacketTotalLen = total;
    return true;
}

void CRUVOCombineTCPSocket::RaiseReceiveBuffer() {
    if (uint32_t size; ruvosocket_raise_buffer(m_inner.GetHandle(), SO_RCVBUF, m_uMaxRecvPacketSize, &size)) {
        RUVOLOG_BASE(RUVOLOG_NOTICE, kTag, "Set Recv Buf Size[%d]", size);
    }
}

uint32_t CRUVOCombineTCPSocket::SendPacket(const void* packet, uint32_t length) {
    const ruvolock_quiet_guard guard(m_lock.get());
    uint32_t total = 0;
    if (!packet || !m_pgetpklenfun || !m_pgetpklenfun(packet, length, &total) || total != length) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "Send ulen[%u] ,but len is error,why ???????????", length);
        return 0;
    }
    m_inner.RequestOnSend();
    SendRemainder();
    if (HasRemainder() || !ruvosocket_is_valid(m_inner.GetHandle())) {
        return 0;
    }
    if (length >= MAX_PACKET_LEN) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "Send ulen[%u] > MAX_PACKET_LEN[%u]", length, MAX_PACKET_LEN);
        return 0;
    }
    const uint32_t sent = SendSome(packet, length);
    if (sent < length && !KeepRemainder(packet, length, sent)) {
        // The stream may now end in half a packet, which nothing must follow.
        m_inner.WithHandle([](SOCKET handle) { shutdown(handle, SD_BOTH); });
        return 0;
    }
    return length;
}

void CRUVOCombineTCPSocket::OnSend(CRUVOITCPSocket*) {
    {
        const ruvolock_quiet_guard guard(m_lock.get());
        if (HasRemainder()) {
            // Sending asks for the next OnSend, in which the sink hears of it.
            SendRemainder();
            return;
        }
    }
    if (m_sink) {
        m_sink->OnSend(this);
    }
}

void CRUVOCombineTCPSocket::SendRemainder() {
    if (HasRemainder()) {
        m_pendingSent += SendSome(m_sendBuffer.bytes.get() + m_pendingSent, m_pendingLength - m_pendingSent);
    }
}

// A failure counts as no bytes: either there is no room yet, or the connection is about to report its close.
uint32_t CRUVOCombineTCPSocket::SendSome(const void* data, uint32_t length) {
    return std::max(m_inner.Send(data, length), 0);
}

bool CRUVOCombineTCPSocket::KeepRemainder(const void* packet, uint32_t length, uint32_t sent) {
    if (length > m_uMaxSendPacketSize) {
        RUVOLOG_BASE(RUVOLOG_NOTICE, kTag, "Reset m_uMaxSendPacketSize[%u->%u]", m_uMaxSendPacketSize,
                     length + kHeadroom);
        m_uMaxSendPacketSize = length + kHeadroom;
        RaiseSendBuffer();
    }
    if (!m_sendBuffer.Reserve(m_uMaxSendPacketSize, 0)) {
        return false;
    }
    std::memcpy(m_sendBuffer.bytes.get(), packet, length);
    m_pendingLength = length;
    m_pendingSent = sent;
    return true;
}

void CRUVOCombineTCPSocket::RaiseSendBuffer() {
    uint32_t size;
    const auto raise = [&](SOCKET handle) {
        return ruvosocket_raise_buffer(handle, SO_SNDBUF, m_uMaxSendPacketSize, &size);
    };
    if (m_inner.WithHandle(raise)) {
        RUVOLOG_BASE(RUVOLOG_DEBUG, kTag, "Set Send Buf Size[%d]", size);
    }
}
