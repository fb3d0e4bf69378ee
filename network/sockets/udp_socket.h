#pragma once

#include <cstdint>
#include <memory>

#include "network/sockets/fe_socket.h"
#include "network/sockets/socket_calls.h"

// A longer datagram does not reach the sink.
inline constexpr uint32_t kRuvoMaxDatagram = 10240;

class CRUVOIUDPSocket;

class CRUVOIUDPSocketSink {
public:
    virtual ~CRUVOIUDPSocketSink() = default;
    // Comes from inside Create, with the port that was passed to it.
    virtual void OnBind(bool ok, uint16_t port, CRUVOIUDPSocket* socket) = 0;
    // The data and the address are valid during the call.
    virtual void OnRecv(const void* data, uint32_t length, const char* address, uint16_t port,
                        CRUVOIUDPSocket* socket) = 0;
};

// A datagram socket. When it fails it closes without telling its sink. It belongs to the task that created it; see
// fe_socket.h.
class CRUVOIUDPSocket {
public:
    virtual ~CRUVOIUDPSocket() = default;
    // Opens a dual-stack socket and binds nothing: the first send gives it a local port. Only `port` is used, for
    // OnBind.
    virtual bool Create(uint32_t reserved, const char* address, uint16_t port) = 0;
    // Without a sink, datagrams wait for RecvFrom.
    virtual void SetSink(CRUVOIUDPSocketSink* sink) = 0;
    // Takes over a handle of that address family and closes the previous one.
    virtual void Attach(SOCKET handle, uint32_t family) = 0;
    virtual SOCKET Detach() = 0;
    virtual SOCKET GetHandle() = 0;
    // See ruvosocket_sendto and ruvosocket_recvfrom.
    virtual int32_t SendTo(const char* destination, uint16_t port, const void* data, uint32_t length) = 0;
    virtual int32_t RecvFrom(void* buffer, uint32_t capacity, char* address, uint16_t* port) = 0;
    virtual bool SetSendBufSize(uint32_t bytes) = 0;
    virtual bool SetRecvBufSize(uint32_t bytes) = 0;
    virtual bool GetLocalPort(uint16_t* port) = 0;
    virtual bool ChangeEvents(uint32_t events, bool remove) = 0;
    virtual void Close() = 0;
};

class CRUVOUDPSocket final : public CRUVOIUDPSocket, public CRUVOFESocketSink {
public:
    CRUVOUDPSocket() { m_core.DisableReadCheck(); }

    bool Create(uint32_t reserved, const char* address, uint16_t port) override;
    void SetSink(CRUVOIUDPSocketSink* sink) override { m_sink = sink; }
    void Attach(SOCKET handle, uint32_t family) override { Adopt(handle, family); }
    SOCKET Detach() override { return m_core.Detach(); }
    SOCKET GetHandle() override { return m_core.GetHandle(); }
    int32_t SendTo(const char* destination, uint16_t port, const void* data, uint32_t length) override;
    int32_t RecvFrom(void* buffer, uint32_t capacity, char* address, uint16_t* port) override;
    bool SetSendBufSize(uint32_t bytes) override { return ruvosocket_set_sendbuf(GetHandle(), bytes); }
    bool SetRecvBufSize(uint32_t bytes) override { return ruvosocket_set_recvbuf(GetHandle(), bytes); }
    bool GetLocalPort(uint16_t* port) override { return ruvosocket_get_local_port(GetHandle(), port); }
    bool ChangeEvents(uint32_t events, bool remove) override { return m_core.ChangeEvents(events, remove); }
    void Close() override { m_core.Close(); }

private:
    void OnReadable() override;
    void OnWritable(CRUVOFESocket*) override {}
    void OnClose() override {}
    bool Adopt(SOCKET handle, uint32_t family);

    CRUVOIUDPSocketSink* m_sink = nullptr;
    CRUVOFESocket m_core{this};
    std::shared_ptr<char[]> m_receiveBuffer;  // From the first datagram on.
    uint32_t m_receiveBufferSize = kRuvoMaxDatagram;
    int32_t m_family = AF_INET;
};
