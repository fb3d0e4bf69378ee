#pragma once

#include <cstdint>
#include <memory>

#include "network/sockets/channel_base.h"
#include "network/sockets/combine_tcp_socket.h"
#include "network/sockets/tcp_cnn_socket.h"

// See CBIIChannel for the thread rules.
class CBITCPChannel final : public CBIChannelBase<CBIITCPChannel>,
                            public CRUVOICombineTCPSocketSink,
                            public CRUVOITCPCnnSocketSink {
public:
    void Connect(const char* host, uint16_t port) override;
    SOCKET GetHandle() override;
    void SetPacketLengthFunc(ruvosocket_packet_length packetLength) override;
    void SetMaxPacketSize(uint32_t bytes) override;
    void SetHeadLength(uint32_t bytes) override;

    bool HasDueSend();

private:
    void OnConnect(bool connected, CRUVOITCPCnnSocket* socket, bool error) override;
    void OnRecv(const void* packet, uint32_t length, CRUVOICombineTCPSocket* socket) override;
    void OnSend(CRUVOICombineTCPSocket* socket) override;
    void OnClose(CRUVOICombineTCPSocket* socket) override;
    void OnTimer(uint32_t timerId) override;
    void OnMessageAdded() override { RequestOnSend(); }
    void DropConnection() override;

    bool StartAttempt(const char* host, uint16_t port);
    bool Adopt(SOCKET handle);
    void RequestOnSend();
    void ScheduleNextWalk();

    std::unique_ptr<CRUVOITCPCnnSocket> m_outgoing;
    std::unique_ptr<CRUVOCombineTCPSocket> m_framing;
    ruvosocket_packet_length m_packetLength = bi_tcp_channel_packet_length;
    uint32_t m_maxPacketSize = 5120;
    uint32_t m_headLength = 2;
};
