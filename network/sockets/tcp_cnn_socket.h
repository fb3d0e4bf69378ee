#pragma once

#include <cstdint>

#include "network/sockets/fe_socket.h"
#include "xplatform/common/strutf8.h"

class CRUVOITCPCnnSocket;

class CRUVOITCPCnnSocketSink {
public:
    virtual ~CRUVOITCPCnnSocketSink() = default;
    // Comes exactly once for each attempt. With neither `connected` nor `error`, the attempt timed out.
    virtual void OnConnect(bool connected, CRUVOITCPCnnSocket* socket, bool error) = 0;
    // Reserved; nothing raises it.
    virtual void OnNotify() {}
};

// An outgoing connection attempt. Once it has succeeded, the owner detaches the handle and attaches it to a socket that
// carries data. It belongs to the task that created it; see fe_socket.h.
class CRUVOITCPCnnSocket {
public:
    virtual ~CRUVOITCPCnnSocket() = default;
    // Where later attempts start from. When that address cannot be bound, they go ahead without it.
    virtual void SetLocalAddress(const char* /*address*/, uint16_t /*port*/) {}
    virtual void SetSink(CRUVOITCPCnnSocketSink* sink) = 0;
    // Starts an attempt to a dotted IPv4 address in place of any earlier one. After false no OnConnect comes for it.
    // The time-out counts in whole seconds, and 0 means none.
    virtual bool Connect(const char* host, uint16_t port, uint32_t timeoutMs) = 0;
    virtual SOCKET Detach() = 0;
};

class CRUVOTCPCnnSocket final : public CRUVOFESocketSink, public CRUVOITCPCnnSocket {
public:
    void SetLocalAddress(const char* address, uint16_t port) override;
    void SetSink(CRUVOITCPCnnSocketSink* sink) override { m_sink = sink; }
    bool Connect(const char* host, uint16_t port, uint32_t timeoutMs) override;
    SOCKET Detach() override { return m_core.Detach(); }

private:
    void OnReadable() override {}
    void OnWritable(CRUVOFESocket*) override { Finish(true, false); }
    void OnClose() override { Finish(false, true); }
    void OnTimeout() override { Finish(false, false); }
    void Finish(bool connected, bool error);

    ruvo::strutf8 m_localAddress;
    uint16_t m_localPort = 0;
    CRUVOFESocket m_core{this};
    CRUVOITCPCnnSocketSink* m_sink = nullptr;
};
