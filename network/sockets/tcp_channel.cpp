#include "network/sockets/tcp_channel.h"

#include "network/sockets/socket_factories.h"
#include "xplatform/common/log.h"

namespace {

constexpr char kTag[] = "tcpchannel";
constexpr uint32_t kConnectTimeoutMs = 10000;

// Watches the clock while messages wait. Asking for OnSend instead would spin, as an idle socket is always writable.
constexpr uint32_t kWaitTimer = 1;
constexpr uint32_t kWaitStepMs = 20;

}  // namespace

bool bi_tcp_channel_packet_length(const void* head, uint32_t available, uint32_t* total) {
    const auto* bytes = static_cast<const uint8_t*>(head);
    const bool complete = available >= sizeof(uint16_t);
    *total = complete ? bytes[0] << 8 | bytes[1] : 0;
    return complete;
}

bool bi_create_tcp_channel(CBIITCPChannel** channel, CBIIChannel** alias) {
    if (!channel) {
        return false;
    }
    *channel = new CBITCPChannel;
    if (alias) {
        *alias = *channel;
    }
    return true;
}

void CBITCPChannel::Connect(const char* host, uint16_t port) {
    const auto self = Hold();
    if (!host || port == 0 || !StartAttempt(host, port)) {
        Tell(&CBIIChannelSink::OnConnect, false);
    }
}

bool CBITCPChannel::StartAttempt(const char* host, uint16_t port) {
    Retire(m_outgoing);
    DropConnection();
    MoveToCurrentTask();

    std::unique_ptr<CRUVOITCPCnnSocket> outgoing(ruvosocket_create_tcp_cnn());
    if (!outgoing) {
        return false;
    }
    outgoing->SetSink(this);
    RUVOLOG_BASE(RUVOLOG_NOTICE, kTag, "tcp connect %s:%d", host, port);
    if (!outgoing->Connect(host, port, kConnectTimeoutMs)) {
        return false;
    }
    const ruvolock_guard guard(&m_lock);
    m_outgoing = std::move(outgoing);
    return true;
}

void CBITCPChannel::OnConnect(bool connected, CRUVOITCPCnnSocket* socket, bool) {
    const auto self = Hold();
    {
        const ruvolock_guard guard(&m_lock);
        if (!IsInUse(m_outgoing, socket)) {
            return;
        }
        RUVOLOG_BASE(RUVOLOG_NOTICE, kTag, "CBITCPChannel::OnConnect [%d]", connected);
        const auto outgoing = std::move(m_outgoing);
        connected = connected && Adopt(outgoing->Detach());
    }
    Tell(&CBIIChannelSink::OnConnect, connected);
}

// With the lock held.
bool CBITCPChannel::Adopt(SOCKET handle) {
    // The channel touches its framing only on the task, so the framing needs no lock of its own.
    auto framing = std::make_unique<CRUVOCombineTCPSocket>(false);
    framing->SetSink(this);
    const bool framed = framing->SetPacketFormat(m_headLength, m_packetLength, m_maxPacketSize);
    framing->Attach(handle);
    if (!framed || !framing->ChangeEvents(RUVOSOCKET_EVENTS_READ_WRITE, false)) {
        return false;
    }
    uint16_t peerPort = 0;
    framing->GetPeerPort(&peerPort);
    RUVOLOG_BASE(RUVOLOG_DEBUG, kTag, "Notify OnConnect Success [%d]!", peerPort);
    m_framing = std::move(framing);
    ArmTimer(kRetryTickMs, kRetryTimer, false);
    return true;
}

void CBITCPChannel::DropConnection() {
    Retire(m_framing);
}

SOCKET CBITCPChannel::GetHandle() {
    const ruvolock_guard guard(&m_lock);
    // Asked of the socket itself, whose handle turns invalid before the handle is closed.
    return m_framing ? m_framing->GetHandle() : INVALID_SOCKET;
}

void CBITCPChannel::SetPacketLengthFunc(ruvosocket_packet_length packetLength) {
    const ruvolock_guard guard(&m_lock);
    m_packetLength = packetLength;
}

void CBITCPChannel::SetMaxPacketSize(uint32_t bytes) {
    const ruvolock_guard guard(&m_lock);
    m_maxPacketSize = bytes;
}

void CBITCPChannel::SetHeadLength(uint32_t bytes) {
    const ruvolock_guard guard(&m_lock);
    m_headLength = bytes;
}

bool CBITCPChannel::HasDueSend() {
    const ruvolock_guard guard(&m_lock);
    return m_pending.HasDue(Now());
}

void CBITCPChannel::OnRecv(const void* packet, uint32_t length, CRUVOICombineTCPSocket* socket) {
    const auto self = Hold();
    if (IsInUse(m_framing, socket)) {
        Tell(&CBIIChannelSink::OnRecv, packet, length);
    }
}

void CBITCPChannel::OnSend(CRUVOICombineTCPSocket* socket) {
    const auto self = Hold();
    CBIPendingSends::Sequences givenUp;
    {
        const ruvolock_guard guard(&m_lock);
        if (!IsInUse(m_framing, socket)) {
            return;
        }
        const auto attempt = [socket](const bi_channel_send_record& record) {
            return socket->SendPacket(record.data.get(), record.length) > 0;
        };
        m_pending.Walk(Now(), attempt, [&givenUp](uint32_t sequence, const bi_channel_send_record& record) {
            RUVOLOG_BASE(RUVOLOG_NOTICE, kTag, "TimeOut,TryCount[%u] Next Time[%u]", record.tries_left,
                         record.next_send_time);
            givenUp.push_back(sequence);
        });
        ScheduleNextWalk();
    }
    ReportFailures(givenUp, kBIReasonGivenUp);
}

void CBITCPChannel::OnClose(CRUVOICombineTCPSocket* socket) {
    const auto self = Hold();
    {
        const ruvolock_guard guard(&m_lock);
        if (!IsInUse(m_framing, socket)) {
            return;
        }
        m_framing.reset();
    }
    RUVOLOG_BASE(RUVOLOG_NOTICE, kTag, "OnClose...");
    Tell(&CBIIChannelSink::OnClose);
}

void CBITCPChannel::OnTimer(uint32_t) {
    ScheduleNextWalk();
}

void CBITCPChannel::ScheduleNextWalk() {
    const ruvolock_guard guard(&m_lock);
    if (HasDueSend()) {
        RequestOnSend();
    } else if (m_framing && !m_pending.IsEmpty()) {
        ArmTimer(kWaitStepMs, kWaitTimer, true);
    }
}

void CBITCPChannel::RequestOnSend() {
    const ruvolock_guard guard(&m_lock);
    if (m_framing && IsOnTask()) {
        m_framing->ChangeEvents(RUVOSOCKET_EVENTS_READ_WRITE, false);
    }
}
