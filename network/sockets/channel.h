#pragma once

// Channels carry whole messages to one peer and repeat each until their user cancels it, as a rule when the peer has
// acknowledged it, or its tries are used up. docs/formats/channels.md describes what goes over the wire.

#include <winsock2.h>

#include <cstdint>

#include "network/sockets/combine_tcp_socket.h"
#include "xplatform/common/ref_count.h"

// The reason of OnSendFail for a message whose tries are used up.
inline constexpr uint32_t kBIReasonGivenUp = 0;
// Makes Close report nothing.
inline constexpr uint32_t kBIReasonSilent = 255;

// Called with no lock held, on the channel's task or from inside Connect and Close. It may use and release the channel.
class CBIIChannelSink : public CRefCountSafe {
public:
    virtual void OnConnect(bool ok) = 0;
    // The data is valid during the call.
    virtual void OnRecv(const void* data, uint32_t length) = 0;
    virtual void OnSendFail(uint32_t sequence, uint32_t reason) = 0;
    // A TCP connection ended other than by Close.
    virtual void OnClose() = 0;
};

// The channel's task is the CRUVOTaskIO on whose thread Connect was last called; on any other thread Connect fails.
// Every other operation, Release included, may be called from any thread. None of them waits for the task, so a call of
// the sink that is under way there may still arrive after Close, SetSink or the last Release.
class CBIIChannel : public CRefCountSafe {
public:
    // Holds a reference to the sink, which may be null.
    virtual void SetSink(CBIIChannelSink* sink) = 0;

    // Connects to a dotted IPv4 address in place of the previous peer; pending messages stay. The outcome is OnConnect.
    virtual void Connect(const char* host, uint16_t port) = 0;

    // Takes over `data`, a block from malloc(), and numbers it from 1 up. It is attempted `tries` times, whether the
    // attempts succeed or not, with the interval, cut to whole seconds, after each. Then it is given up, with
    // OnSendFail when `notify` is set. False, and nothing is taken, for a null pointer or a length below 1.
    virtual bool Send(void* data, int32_t length, uint32_t* sequence, uint32_t tries, uint32_t retryIntervalMs,
                      bool notify) = 0;

    // False when no such message is pending.
    virtual bool CancelSend(uint32_t sequence) = 0;

    // Drops the connection and every pending message, reporting those that asked for it with this reason. A TCP
    // connection attempt goes on.
    virtual void Close(uint32_t reason) = 0;

    // INVALID_SOCKET without a connection.
    virtual SOCKET GetHandle() = 0;
};

// Messages are whole packets in both directions, head included. The framing applies from the next connection on; see
// CRUVOICombineTCPSocket::SetPacketFormat.
class CBIITCPChannel : public CBIIChannel {
public:
    virtual void SetPacketLengthFunc(ruvosocket_packet_length packetLength) = 0;
    virtual void SetMaxPacketSize(uint32_t bytes) = 0;
    virtual void SetHeadLength(uint32_t bytes) = 0;
};

// The default framing: two bytes, big-endian, that count the whole packet.
bool bi_tcp_channel_packet_length(const void* head, uint32_t available, uint32_t* total);

// Store a new channel, with one reference between the two pointers. False when `channel` is null.
bool bi_create_tcp_channel(CBIITCPChannel** channel, CBIIChannel** alias = nullptr);
bool bi_create_udp_channel(CBIIChannel** channel);
