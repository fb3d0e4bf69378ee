#pragma once

#include <cstdint>
#include <memory>

#include "network/sockets/tcp_socket.h"
#include "xplatform/common/lock.h"

// No packet of this length or more is sent or accepted.
inline constexpr uint32_t MAX_PACKET_LEN = 0x100000;

// Reads a packet's total length, head included, from its first `available` bytes. False when it cannot tell.
using ruvosocket_packet_length = bool (*)(const void* head, uint32_t available, uint32_t* total);

class CRUVOICombineTCPSocket;

class CRUVOICombineTCPSocketSink {
public:
    virtual ~CRUVOICombineTCPSocketSink() = default;
    // One whole packet, head included, which is valid during the call.
    virtual void OnRecv(const void* packet, uint32_t length, CRUVOICombineTCPSocket* socket) = 0;
    // Everything that was taken has gone out. Comes once after Attach, and after any SendPacket of a sound packet.
    virtual void OnSend(CRUVOICombineTCPSocket* socket) = 0;
    // The peer closed or announced an impossible length, or the connection failed. The handle is closed already.
    virtual void OnClose(CRUVOICombineTCPSocket* socket) = 0;
};

// A connection that carries whole packets. It belongs to the task that created it; see fe_socket.h. When it was created
// with its lock, any thread may call SendPacket.
class CRUVOICombineTCPSocket {
public:
    virtual ~CRUVOICombineTCPSocket() = default;
    virtual void SetSink(CRUVOICombineTCPSocketSink* sink) = 0;
    // Nothing is sent or received before this. `maxPacketSize` is the first size of the buffers, not a limit. False for
    // a head length of 0, no function, or a size below the head length.
    virtual bool SetPacketFormat(uint32_t headLength, ruvosocket_packet_length packetLength,
                                 uint32_t maxPacketSize) = 0;
    // Takes over a connected handle. What was half received or half sent on the previous one is dropped.
    virtual void Attach(SOCKET handle) = 0;
    virtual SOCKET Detach() = 0;
    // Takes the whole packet and returns its length, or takes nothing and returns 0: when the packet does not state its
    // own length or is too long, without a connection, and while the previous packet is going out (wait for OnSend).
    virtual uint32_t SendPacket(const void* packet, uint32_t length) = 0;
    virtual uint32_t GetAvailable() = 0;
    virtual bool SetSendBufSize(uint32_t bytes) = 0;
    virtual bool SetRecvBufSize(uint32_t bytes) = 0;
    virtual bool SetNoDelay(bool on) = 0;
    virtual bool GetLocalPort(uint16_t* port) = 0;
    virtual bool GetPeerPort(uint16_t* port) = 0;
    virtual bool ChangeEvents(uint32_t events, bool remove) = 0;
    virtual void Close() = 0;
};

class CRUVOCombineTCPSocket final : public CRUVOICombineTCPSocket, public CRUVOITCPSocketSink {
public:
    explicit CRUVOCombineTCPSocket(bool withLock);

    void SetSink(CRUVOICombineTCPSocketSink* sink) override { m_sink = sink; }
    bool SetPacketFormat(uint32_t headLength, ruvosocket_packet_length packetLength, uint32_t maxPacketSize) override;
    void Attach(SOCKET handle) override;
    SOCKET Detach() override { return m_inner.Detach(); }
    uint32_t SendPacket(const void* packet, uint32_t length) override;
    uint32_t GetAvailable() override { return m_inner.GetAvailable(); }
    bool SetSendBufSize(uint32_t bytes) override { return m_inner.SetSendBufSize(bytes); }
    bool SetRecvBufSize(uint32_t bytes) override { return m_inner.SetRecvBufSize(bytes); }
    bool SetNoDelay(bool on) override { return m_inner.SetNoDelay(on); }
    bool GetLocalPort(uint16_t* port) override { return m_inner.GetLocalPort(port); }
    bool GetPeerPort(uint16_t* port) override { return m_inner.GetPeerPort(port); }
    bool ChangeEvents(uint32_t events, bool remove) override { return m_inner.ChangeEvents(events, remove); }
    void Close() override { m_inner.Close(); }

    // Any thread. Invalid from the moment the connection is closed.
    SOCKET GetHandle() { return m_inner.GetHandle(); }

private:
    struct Buffer {
        // Only grows, and keeps its first `kept` bytes. False when there is no memory.
        bool Reserve(uint32_t wanted, uint32_t kept);

        std::shared_ptr<uint8_t[]> bytes;
        uint32_t size = 0;
    };

    void OnRecv(CRUVOITCPSocket*) override;
    void OnSend(CRUVOITCPSocket*) override;
    void OnClose(CRUVOITCPSocket*) override;

    bool Reassemble();
    bool ReceiveUpTo(uint32_t target);
    bool ExamineHead();
    void RaiseReceiveBuffer();

    bool HasRemainder() const { return m_pendingSent < m_pendingLength; }
    void SendRemainder();
    uint32_t SendSome(const void* data, uint32_t length);
    bool KeepRemainder(const void* packet, uint32_t length, uint32_t sent);
    void RaiseSendBuffer();

    CRUVOICombineTCPSocketSink* m_sink = nullptr;
    uint32_t m_uPacketHeadLen = 0;
    uint32_t m_uMaxRecvPacketSize = 0;
    Buffer m_receiveBuffer;
    uint32_t m_received = 0;
    uint32_t m_uRecvPacketTotalLen = 0;  // 0 until the head is complete.

    // Guards the fields below against other threads; only the task writes the function. Null for a single thread.
    const std::unique_ptr<ruvolock_section> m_lock;
    ruvosocket_packet_length m_pgetpklenfun = nullptr;
    uint32_t m_uMaxSendPacketSize = 0;
    Buffer m_sendBuffer;
    uint32_t m_pendingLength = 0;
    uint32_t m_pendingSent = 0;

    CRUVOTCPSocket m_inner;
};
