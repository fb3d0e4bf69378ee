#include "network/sockets/udp_channel.h"

#include "network/sockets/net_address.h"
#include "network/sockets/socket_factories.h"
#include "xplatform/common/log.h"

namespace {

constexpr char kTag[] = "udpchannel";
constexpr uint32_t kCreateReserved = 5000;

}  // namespace

bool bi_create_udp_channel(CBIIChannel** channel) {
    if (channel) {
        *channel = new CBIUDPChannel;
    }
    return channel != nullptr;
}

void CBIUDPChannel::Connect(const char* host, uint16_t port) {
    const auto self = Hold();
    if (!host || port == 0 || !Open(host, port)) {
        Tell(&CBIIChannelSink::OnConnect, false);
    }
}

bool CBIUDPChannel::Open(const char* host, uint16_t port) {
    DropConnection();
    MoveToCurrentTask();

    const auto address = ruvonet_parse_ipv4(host);
    std::unique_ptr<CRUVOIUDPSocket> socket(address ? ruvosocket_create_udp() : nullptr);
    if (!socket || !socket->Create(kCreateReserved, "", 0)) {
        return false;
    }
    // The socket gets its sink, and the channel its socket, only when there is nothing left to fail.
    CRUVOIUDPSocket* const opened = socket.get();
    opened->SetSink(this);
    const bool hostIsGroup = ruvonet_is_group_ipv4(address->s_addr);
    {
        const ruvolock_guard guard(&m_lock);
        m_socket = std::move(socket);
        m_host = ruvonet_ipv4_to_text(&*address);
        m_port = port;
        m_hostIsGroup = hostIsGroup;
        m_opened = true;
    }
    OnBind(true, 0, opened);
    return true;
}

void CBIUDPChannel::OnBind(bool ok, uint16_t, CRUVOIUDPSocket*) {
    RUVOLOG_BASE(RUVOLOG_NOTICE, kTag, "Enter CBIUDPChannel::OnBind [%d]", ok);
    Tell(&CBIIChannelSink::OnConnect, ok);
    if (ok) {
        ArmTimer(kRetryTickMs, kRetryTimer, false);
        ProcessSends();
    }
}

void CBIUDPChannel::DropConnection() {
    Retire(m_socket);
}

SOCKET CBIUDPChannel::GetHandle() {
    const ruvolock_guard guard(&m_lock);
    return m_socket ? m_socket->GetHandle() : INVALID_SOCKET;
}

void CBIUDPChannel::OnRecv(const void* data, uint32_t length, const char* address, uint16_t port,
                           CRUVOIUDPSocket* socket) {
    const auto self = Hold();
    if (IsInUse(m_socket, socket) && IsPeer(address, port)) {
        Tell(&CBIIChannelSink::OnRecv, data, length);
    }
}

bool CBIUDPChannel::IsPeer(const char* address, uint16_t port) {
    const ruvolock_guard guard(&m_lock);
    return m_hostIsGroup || (port == m_port && m_host.view() == address);
}

void CBIUDPChannel::ProcessSends() {
    const auto self = Hold();
    CBIPendingSends::Sequences givenUp;
    {
        const ruvolock_guard guard(&m_lock);
        if (!m_opened || !IsOnTask()) {
            return;
        }
        const auto attempt = [this](const bi_channel_send_record& record) {
            if (!m_socket || m_socket->SendTo(m_host.c_str(), m_port, record.data.get(), record.length) <= 0) {
                RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "Send Fail why???");
            }
            return true;
        };
        m_pending.Walk(Now(), attempt,
                       [&givenUp](uint32_t sequence, const bi_channel_send_record&) { givenUp.push_back(sequence); });
    }
    ReportFailures(givenUp, kBIReasonGivenUp);
}
