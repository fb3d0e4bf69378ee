#pragma once

#include <cstdint>

#include "network/sockets/fe_socket.h"
#include "network/sockets/socket_calls.h"

class CRUVOITCPSocket;

class CRUVOITCPSocketSink {
public:
    virtual ~CRUVOITCPSocketSink() = default;
    // Comes on every pass while there are bytes to read.
    virtual void OnRecv(CRUVOITCPSocket* socket) = 0;
    // Comes once after Attach, and once when there is room after any Send.
    virtual void OnSend(CRUVOITCPSocket* socket) = 0;
    // The peer closed or the connection failed. The handle is closed already.
    virtual void OnClose(CRUVOITCPSocket* socket) = 0;
};

// A connected byte stream. It belongs to the task that created it; see fe_socket.h.
class CRUVOITCPSocket {
public:
    virtual ~CRUVOITCPSocket() = default;
    virtual void SetSink(CRUVOITCPSocketSink* sink) = 0;
    // Takes over a connected handle and closes the previous one.
    virtual void Attach(SOCKET handle) = 0;
    // Gives the handle up without closing it.
    virtual SOCKET Detach() = 0;
    virtual SOCKET GetHandle() = 0;
    // Both return the number of bytes, which may be fewer than asked for, or -1.
    virtual int32_t Send(const void* data, uint32_t length) = 0;
    virtual int32_t Recv(void* buffer, uint32_t capacity) = 0;
    virtual uint32_t GetAvailable() = 0;
    virtual bool SetSendBufSize(uint32_t bytes) = 0;
    virtual bool GetSendBufSize(uint32_t* bytes) = 0;
    virtual bool SetRecvBufSize(uint32_t bytes) = 0;
    virtual bool GetRecvBufSize(uint32_t* bytes) = 0;
    virtual bool SetNoDelay(bool on) = 0;
    virtual bool GetLocalPort(uint16_t* port) = 0;
    virtual bool GetPeerPort(uint16_t* port) = 0;
    virtual bool ChangeEvents(uint32_t events, bool remove) = 0;
    // The sink is not told.
    virtual void Close() = 0;
};

// Send and GetHandle may also be called from other threads.
class CRUVOTCPSocket final : public CRUVOFESocketSink, public CRUVOITCPSocket {
public:
    void SetSink(CRUVOITCPSocketSink* sink) override { m_sink = sink; }
    void Attach(SOCKET handle) override;
    SOCKET Detach() override { return m_core.Detach(); }
    SOCKET GetHandle() override { return m_core.GetHandle(); }
    int32_t Send(const void* data, uint32_t length) override;
    int32_t Recv(void* buffer, uint32_t capacity) override;
    uint32_t GetAvailable() override { return ruvosocket_available(GetHandle()); }
    bool SetSendBufSize(uint32_t bytes) override { return ruvosocket_set_sendbuf(GetHandle(), bytes); }
    bool GetSendBufSize(uint32_t* bytes) override { return ruvosocket_get_sendbuf(GetHandle(), bytes); }
    bool SetRecvBufSize(uint32_t bytes) override { return ruvosocket_set_recvbuf(GetHandle(), bytes); }
    bool GetRecvBufSize(uint32_t* bytes) override { return ruvosocket_get_recvbuf(GetHandle(), bytes); }
    bool SetNoDelay(bool on) override { return ruvosocket_set_nodelay(GetHandle(), on); }
    bool GetLocalPort(uint16_t* port) override { return ruvosocket_get_local_port(GetHandle(), port); }
    bool GetPeerPort(uint16_t* port) override { return ruvosocket_get_peer_port(GetHandle(), port); }
    bool ChangeEvents(uint32_t events, bool remove) override { return m_core.ChangeEvents(events, remove); }
    void Close() override { m_core.Close(); }

    // Asks for an OnSend without sending. Any thread.
    void RequestOnSend() { m_core.RequestReadWrite(); }

    // How another thread uses the handle; see CRUVOFESocket.
    template <typename Use>
    auto WithHandle(Use use) {
        return m_core.WithHandle(use);
    }

private:
    void OnReadable() override { Tell(&CRUVOITCPSocketSink::OnRecv); }
    void OnWritable(CRUVOFESocket*) override { Tell(&CRUVOITCPSocketSink::OnSend); }
    void OnClose() override { Tell(&CRUVOITCPSocketSink::OnClose); }
    void Tell(void (CRUVOITCPSocketSink::*event)(CRUVOITCPSocket*));

    CRUVOFESocket m_core{this};
    CRUVOITCPSocketSink* m_sink = nullptr;
};
