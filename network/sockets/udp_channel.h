#pragma once

#include <cstdint>
#include <memory>

#include "network/sockets/channel_base.h"
#include "network/sockets/udp_socket.h"
#include "xplatform/common/strutf8.h"

// See CBIIChannel for the thread rules.
class CBIUDPChannel final : public CBIChannelBase<CBIIChannel>, public CRUVOIUDPSocketSink {
public:
    void Connect(const char* host, uint16_t port) override;
    SOCKET GetHandle() override;

private:
    void OnBind(bool ok, uint16_t port, CRUVOIUDPSocket* socket) override;
    void OnRecv(const void* data, uint32_t length, const char* address, uint16_t port,
                CRUVOIUDPSocket* socket) override;
    void OnTimer(uint32_t) override { ProcessSends(); }
    void OnMessageAdded() override { ProcessSends(); }
    void DropConnection() override;

    bool Open(const char* host, uint16_t port);
    bool IsPeer(const char* address, uint16_t port);
    void ProcessSends();

    std::unique_ptr<CRUVOIUDPSocket> m_socket;
    ruvo::strutf8 m_host;
    uint16_t m_port = 0;
    bool m_hostIsGroup = false;  // Its members answer from their own addresses.
    bool m_opened = false;       // Stays set after Close, so that later messages use up their tries.
};
