#include <cstring>
#include <random>
#include <thread>

#include "network/sockets/socket_factories.h"
#include "tests/network/sockets/network_fixture.h"

namespace {

using test::PlainSocket;
using test::Texts;

// The head is the total length in four bytes of host order.
constexpr uint32_t kHead = sizeof(uint32_t);

bool ReadLength(const void* head, uint32_t available, uint32_t* total) {
    return available >= kHead && std::memcpy(total, head, kHead);
}

std::string Head(uint32_t total) {
    return std::string(reinterpret_cast<const char*>(&total), kHead);
}

std::string Packet(uint32_t total, uint32_t seed = 0) {
    std::minstd_rand random(seed + total);
    std::string packet = Head(total);
    while (packet.size() < total) {
        packet += static_cast<char>(random());
    }
    return packet;
}

class CombineTcp : public test::NetworkTest, CRUVOICombineTCPSocketSink {
protected:
    void SetUp() override { m_socket = Open(m_peer); }

    std::unique_ptr<CRUVOICombineTCPSocket> Open(PlainSocket& peer) {
        return OnTask([&] {
            std::unique_ptr<CRUVOICombineTCPSocket> socket(ruvosocket_create_combine_tcp());
            socket->SetSink(this);
            EXPECT_TRUE(socket->SetPacketFormat(kHead, ReadLength, 64));
            socket->Attach(Connection(peer));
            return socket;
        });
    }

    uint32_t Send(const std::string& packet) { return m_socket->SendPacket(packet.data(), packet.size()); }

    // Returns once the socket has read the bytes.
    void Feed(const std::string& bytes) {
        m_peer.Send(bytes);
        Settle();
        ASSERT_TRUE(test::WaitUntil([&] { return OnTask([&] { return m_socket->GetAvailable() == 0; }); }));
    }

    // Sends until a packet is refused, and returns those that were taken.
    std::string FillThePipe() {
        std::string taken;
        for (std::string packet; Send(packet = Packet(MAX_PACKET_LEN - 1, taken.size())) != 0;) {
            taken += packet;
        }
        return taken;
    }

    void OnRecv(const void* packet, uint32_t length, CRUVOICombineTCPSocket*) override {
        m_beforePacket();
        m_events.Add(std::string(static_cast<const char*>(packet), length));
    }
    void OnSend(CRUVOICombineTCPSocket*) override {
        ++m_onSendCalls;
        m_onSend();
    }
    void OnClose(CRUVOICombineTCPSocket*) override { m_events.Add("closed"); }

    std::function<void()> m_beforePacket = [] {};
    std::function<void()> m_onSend = [] {};
    std::atomic<int> m_onSendCalls = 0;
    std::unique_ptr<CRUVOICombineTCPSocket> m_socket;
    PlainSocket m_peer;
};

TEST_F(CombineTcp, PacketsAreReassembledHoweverTheStreamIsCut) {
    const Texts packets = {Packet(9), Packet(kHead), Packet(5), Packet(20)};
    const std::string stream = packets[0] + packets[1] + packets[2] + packets[3];
    for (const size_t piece : {1, 3, 7, 1000}) {
        for (size_t at = 0; at < stream.size(); at += piece) {
            Feed(stream.substr(at, piece));
        }
        EXPECT_EQ(m_events.Take(packets.size()), packets) << piece;
    }
}

TEST_F(CombineTcp, TheBufferGrowsWithThePacketsAndWithTheFormat) {
    const test::BaseLog log;
    Feed(Packet(8));
    const std::string middling = Packet(50000);
    Feed(middling.substr(0, 2));
    EXPECT_TRUE(OnTask([&] { return m_socket->SetPacketFormat(kHead, ReadLength, 65536); }));
    Feed(middling.substr(2) + Packet(70000) + Packet(MAX_PACKET_LEN - 1));
    EXPECT_TRUE(m_events.Take(4) == (Texts{Packet(8), middling, Packet(70000), Packet(MAX_PACKET_LEN - 1)}));
    EXPECT_TRUE(log.Has("CombineTCP: Reset m_uMaxRecvPacketSize[65536->70128]"));
}

TEST_F(CombineTcp, AHostileLengthClosesOnlyThatConnection) {
    for (const uint32_t total : {0u, kHead - 1, MAX_PACKET_LEN, 0xFFFFFFFFu}) {
        PlainSocket attacker;
        auto victim = Open(attacker);
        attacker.Send(Head(total) + "payload");
        EXPECT_EQ(m_events.Take(1), Texts{"closed"}) << total;
        EXPECT_TRUE(attacker.SeesClose());
        OnTask([&] { victim.reset(); });

        m_peer.Send(Packet(10));
        EXPECT_EQ(m_events.Take(1), Texts{Packet(10)});
    }
}

TEST_F(CombineTcp, ANewConnectionStartsClean) {
    Feed(Packet(60).substr(0, 50));
    FillThePipe();
    OnTask([&] {
        ruvosocket_close(m_socket->Detach());
        m_socket->Attach(Connection(m_peer));
    });
    m_peer.Send(Packet(6));
    EXPECT_EQ(m_events.Take(1), Texts{Packet(6)});
    EXPECT_EQ(Send(Packet(7)), 7u);
    EXPECT_EQ(m_peer.Receive(7), Packet(7));
}

TEST_F(CombineTcp, UnsoundPacketsAndFormatsAreRefused) {
    OnTask([&] {
        EXPECT_FALSE(m_socket->SetPacketFormat(0, ReadLength, 64));
        EXPECT_FALSE(m_socket->SetPacketFormat(kHead, nullptr, 64));
        EXPECT_FALSE(m_socket->SetPacketFormat(kHead, ReadLength, kHead - 1));
        EXPECT_EQ(CRUVOCombineTCPSocket(false).SendPacket("packet", 6), 0u) << "no format";
    });
    EXPECT_EQ(Send("ab") + Send(Packet(8) + "x") + Send(Packet(MAX_PACKET_LEN)), 0u);
    EXPECT_EQ(m_socket->SendPacket(nullptr, 8), 0u);

    OnTask([&] {
        uint16_t local = 0, peer = 0;
        EXPECT_TRUE(m_socket->SetNoDelay(true) && m_socket->SetRecvBufSize(9000) && m_socket->GetLocalPort(&local));
        EXPECT_TRUE(m_socket->GetPeerPort(&peer) && peer == m_peer.Port() && local != peer);
        m_socket->Close();
    });
    EXPECT_EQ(Send(Packet(8)), 0u) << "no connection";
    EXPECT_TRUE(m_peer.SeesClose());
}

TEST_F(CombineTcp, APacketThatWasTakenGoesOutWholeBeforeTheSinkHearsOfRoom) {
    // A send is refused only while a remainder is pending, so one from the sink's OnSend must always be taken. The
    // socket's own buffer takes any packet and the system's is small, so that a remainder goes out in many pieces, each
    // on an event of its own.
    const std::string marker = Packet(8);
    std::atomic<int> refused = 0;
    std::atomic<bool> sent = false;
    const std::string taken = OnTask([&] {
        EXPECT_TRUE(m_socket->SetPacketFormat(kHead, ReadLength, 2 * MAX_PACKET_LEN));
        EXPECT_TRUE(m_socket->SetSendBufSize(4096));
        std::string packets = FillThePipe();
        m_onSendCalls = 0;
        m_onSend = [&] {
            if (sent) {
                return;
            }
            if (Send(marker) != 0) {
                sent = true;
            } else {
                ++refused;
            }
        };
        return packets;
    });
    EXPECT_TRUE(m_peer.Receive(taken.size()) == taken);
    EXPECT_TRUE(test::WaitUntil([&] { return sent || refused > 0; }));
    EXPECT_EQ(refused, 0) << "the sink heard of room while a remainder was pending";
    EXPECT_EQ(m_peer.Receive(marker.size()), marker);
    Settle();
    EXPECT_LE(m_onSendCalls, 3);
    OnTask([&] { m_onSend = [] {}; });
}

TEST_F(CombineTcp, ThreadsThatSendUnderBackPressureLoseAndMixNothing) {
    constexpr uint32_t kThreads = 3, kPackets = 25, kSmallest = 100000;
    OnTask([&] { EXPECT_TRUE(m_socket->SetSendBufSize(4096)); });
    std::atomic<int> refusals = 0;
    std::vector<std::jthread> senders;
    for (uint32_t thread = 0; thread < kThreads; ++thread) {
        senders.emplace_back([&, thread] {
            for (uint32_t index = 0; index < kPackets; ++index) {
                // The length tells the sender.
                const std::string packet = Packet(kSmallest + thread, index);
                ASSERT_TRUE(test::WaitUntil([&] { return Send(packet) != 0 || (++refusals, false); }));
            }
        });
    }
    ASSERT_TRUE(test::WaitUntil([&] { return refusals > 0; }));

    uint32_t next[kThreads] = {};
    for (uint32_t count = 0; count < kThreads * kPackets; ++count) {
        std::string packet = m_peer.Receive(kHead);
        uint32_t total = 0;
        ASSERT_TRUE(ReadLength(packet.data(), packet.size(), &total));
        ASSERT_LT(total - kSmallest, kThreads);
        packet += m_peer.Receive(total - kHead);
        ASSERT_TRUE(packet == Packet(total, next[total - kSmallest]++));
    }
}

TEST_F(CombineTcp, ThePacketOutlivesASocketThatTheSinkDestroys) {
    // Large enough for the heap to give the buffer back to the system.
    const std::string packet = Packet(MAX_PACKET_LEN - 1);
    OnTask([&] {
        m_socket->SetPacketFormat(kHead, ReadLength, 8 * MAX_PACKET_LEN);
        m_beforePacket = [&] { m_socket.reset(); };
    });
    m_peer.Send(packet);
    EXPECT_TRUE(m_events.Take(1) == Texts{packet});
    EXPECT_TRUE(m_peer.SeesClose());
}

}  // namespace
