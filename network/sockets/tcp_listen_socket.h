#pragma once

#include <cstdint>

#include "network/sockets/fe_socket.h"
#include "network/sockets/socket_calls.h"

inline constexpr uint32_t kRuvoNoAcceptTimeout = 0xFFFFFFFF;

class CRUVOITCPListenSocket;

class CRUVOITCPListenSocketSink {
public:
    virtual ~CRUVOITCPListenSocketSink() = default;
    // Comes from inside Listen, with the port that was really bound.
    virtual void OnListen(uint16_t port, CRUVOITCPListenSocket* socket) = 0;
    // Comes on every pass while a connection waits for Accept.
    virtual void OnAccept(CRUVOITCPListenSocket* socket) = 0;
    // No further event comes: the socket failed, or no connection arrived within the time-out after the previous one.
    // After a time-out the handle is still open.
    virtual void OnClose(CRUVOITCPListenSocket* socket) = 0;
};

// A listening socket, whose time-outs count in whole seconds. It belongs to the task that created it; see fe_socket.h.
class CRUVOITCPListenSocket {
public:
    virtual ~CRUVOITCPListenSocket() = default;
    virtual void SetSink(CRUVOITCPListenSocketSink* sink) = 0;
    // Listens on an IPv4 address; null and the empty text mean every interface.
    virtual bool Listen(const char* address, uint16_t port, uint32_t acceptTimeoutMs, int32_t backlog) = 0;
    virtual bool GetLocalPort(uint16_t* port) = 0;
    // Takes over a handle that listens already. After false the handle is still the caller's.
    virtual bool Attach(SOCKET handle, uint32_t acceptTimeoutMs) = 0;
    // The caller owns the new handle.
    virtual SOCKET Accept() = 0;
    virtual void Close() = 0;
};

class CRUVOTCPListenSocket final : public CRUVOITCPListenSocket, public CRUVOFESocketSink {
public:
    void SetSink(CRUVOITCPListenSocketSink* sink) override { m_sink = sink; }
    bool Listen(const char* address, uint16_t port, uint32_t acceptTimeoutMs, int32_t backlog) override;
    bool GetLocalPort(uint16_t* port) override { return ruvosocket_get_local_port(m_core.GetHandle(), port); }
    bool Attach(SOCKET handle, uint32_t acceptTimeoutMs) override;
    SOCKET Accept() override { return ruvosocket_accept(m_core.GetHandle()); }
    void Close() override;

private:
    void OnReadable() override;
    void OnWritable(CRUVOFESocket*) override {}
    void OnClose() override;
    void OnTimeout() override { OnClose(); }
    bool AwaitConnection();

    uint32_t m_acceptTimeoutMs = 0;
    CRUVOFESocket m_core{this};
    CRUVOITCPListenSocketSink* m_sink = nullptr;
};
