#include "network/sockets/socket_calls.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "network/sockets/net_address.h"

namespace {

// The twelve bytes that make an IPv6 address of an IPv4 one.
using Ipv4Prefix = std::array<uint8_t, sizeof(in6_addr) - sizeof(in_addr)>;
constexpr Ipv4Prefix kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};  // ::ffff:0:0/96
constexpr Ipv4Prefix kNat64Prefix = {0, 0x64, 0xFF, 0x9B};                        // 64:ff9b::/96

// A socket address of either family.
class Endpoint {
public:
    Endpoint() = default;

    Endpoint(const in_addr& address, uint16_t port) : length(sizeof(sockaddr_in)) {
        m_address.v4 = {AF_INET, htons(port), address, {}};
    }

    Endpoint(const in6_addr& address, uint16_t port) {
        m_address.v6.sin6_family = AF_INET6;
        m_address.v6.sin6_port = htons(port);
        m_address.v6.sin6_addr = address;
    }

    sockaddr* get() { return reinterpret_cast<sockaddr*>(&m_address); }

    // Both families keep the port in the same place.
    uint16_t Port() const { return ntohs(m_address.v4.sin_port); }

    ruvo::strutf8 AddressText() const {
        if (m_address.v4.sin_family == AF_INET) {
            return ruvonet_ipv4_to_text(&m_address.v4.sin_addr);
        }
        const uint8_t* bytes = m_address.v6.sin6_addr.s6_addr;
        for (const Ipv4Prefix& prefix : {kMappedPrefix, kNat64Prefix}) {
            if (std::equal(prefix.begin(), prefix.end(), bytes)) {
                return ruvonet_ipv4_to_text(bytes + prefix.size());
            }
        }
        return ruvonet_ipv6_to_text(bytes);
    }

    int length = sizeof(sockaddr_in6);

private:
    union {
        sockaddr_in6 v6;
        sockaddr_in v4;
    } m_address{};
};

in6_addr WithPrefix(const Ipv4Prefix& prefix, const in_addr& address) {
    in6_addr result;
    std::memcpy(std::ranges::copy(prefix, result.s6_addr).out, &address, sizeof address);
    return result;
}

bool SetOption(SOCKET handle, int level, int option, uint32_t value) {
    return setsockopt(handle, level, option, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

bool GetOption(SOCKET handle, int option, uint32_t* value) {
    int length = sizeof *value;
    return value && getsockopt(handle, SOL_SOCKET, option, reinterpret_cast<char*>(value), &length) == 0;
}

SOCKET Open(bool tcp, int family) {
    const SOCKET handle = tcp ? socket(family, SOCK_STREAM, IPPROTO_TCP) : socket(family, SOCK_DGRAM, 0);
    if (ruvosocket_is_valid(handle)) {
        if (!tcp) {
            SetOption(handle, SOL_SOCKET, SO_BROADCAST, TRUE);
        }
        if (family == AF_INET6) {
            SetOption(handle, IPPROTO_IPV6, IPV6_V6ONLY, FALSE);
        }
    }
    return handle;
}

bool GetPort(decltype(&getsockname) query, SOCKET handle, uint16_t* port) {
    Endpoint endpoint;
    if (!port || query(handle, endpoint.get(), &endpoint.length) != 0) {
        return false;
    }
    *port = endpoint.Port();
    return true;
}

}  // namespace

SOCKET ruvosocket_create(bool tcp, uint32_t send_timeout_ms, uint32_t receive_timeout_ms) {
    const SOCKET handle = Open(tcp, AF_INET);
    if (ruvosocket_is_valid(handle)) {
        SetOption(handle, SOL_SOCKET, SO_REUSEADDR, TRUE);
        SetOption(handle, SOL_SOCKET, SO_SNDTIMEO, send_timeout_ms);
        SetOption(handle, SOL_SOCKET, SO_RCVTIMEO, receive_timeout_ms);
    }
    return handle;
}

SOCKET ruvosocket_create_nonblocking(bool tcp, int32_t family) {
    const SOCKET handle = Open(tcp, family);
    u_long on = 1;
    if (ruvosocket_is_valid(handle) && ioctlsocket(handle, FIONBIO, &on) != 0) {
        closesocket(handle);
        return INVALID_SOCKET;
    }
    return handle;
}

bool ruvosocket_close(SOCKET handle) {
    return ruvosocket_is_valid(handle) && closesocket(handle) == 0;
}

bool ruvosocket_is_valid(SOCKET handle) {
    return handle != INVALID_SOCKET;
}

bool ruvosocket_set_sendbuf(SOCKET handle, uint32_t bytes) {
    return SetOption(handle, SOL_SOCKET, SO_SNDBUF, bytes);
}

bool ruvosocket_set_recvbuf(SOCKET handle, uint32_t bytes) {
    return SetOption(handle, SOL_SOCKET, SO_RCVBUF, bytes);
}

bool ruvosocket_get_sendbuf(SOCKET handle, uint32_t* bytes) {
    return GetOption(handle, SO_SNDBUF, bytes);
}

bool ruvosocket_get_recvbuf(SOCKET handle, uint32_t* bytes) {
    return GetOption(handle, SO_RCVBUF, bytes);
}

bool ruvosocket_set_nodelay(SOCKET handle, bool on) {
    return SetOption(handle, IPPROTO_TCP, TCP_NODELAY, on);
}

bool ruvosocket_raise_buffer(SOCKET handle, int option, uint32_t at_least, uint32_t* size) {
    *size = 0;
    // Winsock's sizes are signed.
    if (!GetOption(handle, option, size) || static_cast<int32_t>(*size) >= static_cast<int32_t>(at_least)) {
        return false;
    }
    SetOption(handle, SOL_SOCKET, option, at_least);
    GetOption(handle, option, size);
    return true;
}

bool ruvosocket_noop_false() {
    return false;
}

bool ruvosocket_noop_true() {
    return true;
}

int ruvosocket_connect(SOCKET handle, const char* host, uint16_t port) {
    const auto address = ruvonet_parse_ipv4(host);
    if (!address) {
        return 0;
    }
    Endpoint peer(*address, port);
    return connect(handle, peer.get(), peer.length) == 0 || WSAGetLastError() == WSAEWOULDBLOCK;
}

bool ruvosocket_bind(SOCKET handle, const char* address, uint16_t port) {
    const auto bindTo = [handle](Endpoint local) { return bind(handle, local.get(), local.length) == 0; };
    if (const auto ipv6 = ruvonet_parse_ipv6(address)) {
        return bindTo({*ipv6, port});
    }
    const auto ipv4 = address && *address ? ruvonet_parse_ipv4(address) : in_addr{};
    return ipv4 && bindTo({*ipv4, port});
}

bool ruvosocket_listen(SOCKET handle, int32_t backlog) {
    return listen(handle, backlog) == 0;
}

SOCKET ruvosocket_accept(SOCKET listener) {
    return accept(listener, nullptr, nullptr);
}

uint32_t ruvosocket_available(SOCKET handle) {
    u_long bytes = 0;
    return ruvosocket_is_valid(handle) && ioctlsocket(handle, FIONREAD, &bytes) == 0 ? bytes : 0;
}

bool ruvosocket_get_peer_port(SOCKET handle, uint16_t* port) {
    return GetPort(getpeername, handle, port);
}

bool ruvosocket_get_local_port(SOCKET handle, uint16_t* port) {
    return GetPort(getsockname, handle, port);
}

int32_t ruvosocket_sendto(SOCKET handle, int32_t family, const void* data, uint32_t length, const char* destination,
                          uint16_t port) {
    if (!ruvosocket_is_valid(handle) || !data || length == 0 || !destination || port == 0) {
        return 0;
    }
    const auto sendTo = [=](Endpoint peer) {
        return sendto(handle, static_cast<const char*>(data), static_cast<int>(length), 0, peer.get(), peer.length);
    };
    const auto address = ruvonet_parse_ipv4(destination);
    if (address && family == AF_INET) {
        return sendTo({*address, port});
    }
    if (address && family == AF_INET6) {
        const int mapped = sendTo({WithPrefix(kMappedPrefix, *address), port});
        const int translated = sendTo({WithPrefix(kNat64Prefix, *address), port});
        return std::max(mapped, translated);
    }
    return SOCKET_ERROR;
}

int32_t ruvosocket_recvfrom(SOCKET handle, void* buffer, uint32_t capacity, char* address, uint16_t* port) {
    if (!ruvosocket_is_valid(handle) || !buffer || capacity == 0) {
        return 0;
    }
    Endpoint sender;
    const int received =
        recvfrom(handle, static_cast<char*>(buffer), static_cast<int>(capacity), 0, sender.get(), &sender.length);
    if (received > 0 && address) {
        std::strcpy(address, sender.AddressText().c_str());
    }
    if (received > 0 && port) {
        *port = sender.Port();
    }
    return received;
}
