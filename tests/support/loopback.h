#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "tests/support/wait.h"

namespace test {

// A plain blocking IPv4 socket on loopback: the far end of whatever is tested. Its reads give up after kDeadline.
class PlainSocket {
public:
    explicit PlainSocket(SOCKET handle = INVALID_SOCKET) : m_handle(handle) {}
    PlainSocket(PlainSocket&& other) noexcept : m_handle(other.Detach()) {}
    PlainSocket& operator=(PlainSocket other) noexcept {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    ~PlainSocket() { Close(); }

    static PlainSocket Udp() { return Bound(SOCK_DGRAM); }

    static PlainSocket Listener() {
        PlainSocket listener = Bound(SOCK_STREAM);
        EXPECT_EQ(listen(listener.handle(), SOMAXCONN), 0);
        return listener;
    }

    static PlainSocket ConnectedTo(uint16_t port) {
        PlainSocket client = Bound(SOCK_STREAM);
        const sockaddr_in address = Address(port);
        EXPECT_EQ(connect(client.handle(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        return client;
    }

    static std::pair<PlainSocket, PlainSocket> Pair() {
        const PlainSocket listener = Listener();
        PlainSocket client = ConnectedTo(listener.Port());
        return {std::move(client), listener.Accept()};
    }

    SOCKET handle() const { return m_handle; }
    SOCKET Detach() { return std::exchange(m_handle, INVALID_SOCKET); }

    void Close() {
        if (m_handle != INVALID_SOCKET) {
            closesocket(Detach());
        }
    }

    uint16_t Port() const {
        sockaddr_in address{};
        int length = sizeof address;
        EXPECT_EQ(getsockname(m_handle, reinterpret_cast<sockaddr*>(&address), &length), 0);
        return ntohs(address.sin_port);
    }

    bool Readable(std::chrono::milliseconds within = kDeadline) const {
        fd_set set = {1, {m_handle}};
        timeval timeout = {static_cast<long>(within.count() / 1000), static_cast<long>(within.count() % 1000 * 1000)};
        return select(0, &set, nullptr, nullptr, &timeout) == 1;
    }

    PlainSocket Accept() const { return PlainSocket(Readable() ? accept(m_handle, nullptr, nullptr) : INVALID_SOCKET); }

    void Send(std::string_view bytes) const {
        EXPECT_EQ(send(m_handle, bytes.data(), static_cast<int>(bytes.size()), 0), static_cast<int>(bytes.size()));
    }

    // Fewer than `count` bytes when the stream ends or stalls first.
    std::string Receive(size_t count) const {
        std::string bytes(count, '\0');
        size_t received = 0;
        while (received < count && Readable()) {
            const int result = recv(m_handle, bytes.data() + received, static_cast<int>(count - received), 0);
            if (result <= 0) {
                break;
            }
            received += result;
        }
        bytes.resize(received);
        return bytes;
    }

    // Waits for the peer to close, with no byte before that.
    bool SeesClose() const {
        char byte;
        return Readable() && recv(m_handle, &byte, 1, 0) <= 0;
    }

    void SendTo(uint16_t port, std::string_view bytes) const {
        const sockaddr_in address = Address(port);
        EXPECT_EQ(sendto(m_handle, bytes.data(), static_cast<int>(bytes.size()), 0,
                         reinterpret_cast<const sockaddr*>(&address), sizeof address),
                  static_cast<int>(bytes.size()));
    }

    struct Datagram {
        std::string bytes;
        uint16_t senderPort = 0;
    };

    // Empty when none arrives.
    Datagram ReceiveFrom() const {
        char bytes[2048];
        sockaddr_in sender{};
        int length = sizeof sender;
        const int result =
            Readable() ? recvfrom(m_handle, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&sender), &length) : 0;
        return result > 0 ? Datagram{std::string(bytes, result), ntohs(sender.sin_port)} : Datagram{};
    }

private:
    static sockaddr_in Address(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    static PlainSocket Bound(int type) {
        WSADATA data;
        EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        PlainSocket created(socket(AF_INET, type, 0));
        const sockaddr_in address = Address(0);
        EXPECT_EQ(bind(created.handle(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        return created;
    }

    SOCKET m_handle;
};

}  // namespace test
