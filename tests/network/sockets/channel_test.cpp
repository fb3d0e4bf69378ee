#include "network/sockets/channel.h"

#include <cstring>
#include <ctime>
#include <thread>

#include "network/sockets/pending_sends.h"
#include "network/sockets/proxy_config.h"
#include "network/sockets/tcp_channel.h"
#include "tests/network/sockets/network_fixture.h"

extern "C" decltype(&closesocket) __imp_closesocket;

namespace {

using test::PlainSocket;
using test::Texts;
using test::WaitUntil;

constexpr uint32_t kAnHour = 3600000;

std::string Framed(const std::string& payload) {
    const size_t total = payload.size() + 2;
    return std::string{static_cast<char>(total >> 8), static_cast<char>(total)} + payload;
}

TEST(PendingSends, EveryAttemptUsesATryAndALaterWalkGivesUp) {
    CBIPendingSends pending;
    const auto add = [&](uint32_t name, uint32_t tries, uint32_t intervalMs, bool notify) {
        return pending.Add({nullptr, name, tries, intervalMs, 0, notify});
    };
    const auto walk = [&](uint32_t now, bool attemptsSucceed = true) {
        std::string trace;
        pending.Walk(
            now,
            [&](const bi_channel_send_record& record) {
                trace += static_cast<char>(record.length);
                return attemptsSucceed;
            },
            [&](uint32_t sequence, const bi_channel_send_record&) { trace += std::to_string(sequence); });
        return trace;
    };
    add('a', 2, 2999, true);
    add('b', 0, 0, true);
    add('c', 2, 500, false);
    EXPECT_EQ(walk(100, false), "a");
    EXPECT_EQ(walk(100), "2c");
    EXPECT_EQ(walk(100), "c");
    EXPECT_EQ(walk(101), "");
    EXPECT_FALSE(pending.HasDue(101));
    EXPECT_EQ(walk(102), "a");
    EXPECT_TRUE(pending.HasDue(104));
    EXPECT_EQ(walk(104), "1");
    EXPECT_TRUE(pending.IsEmpty());
}

class ChannelTest : public test::NetworkTest {
protected:
    struct Sink : CBIIChannelSink {
        explicit Sink(test::Events& log) : events(log) {}

        void Note(std::string event) {
            events.Add(std::move(event));
            afterEvent();
        }
        void OnConnect(bool ok) override { Note(ok ? "connected" : "failed"); }
        void OnRecv(const void* data, uint32_t length) override {
            Note(std::string(static_cast<const char*>(data), length));
        }
        void OnSendFail(uint32_t sequence, uint32_t reason) override {
            Note("lost " + std::to_string(sequence) + " for " + std::to_string(reason));
        }
        void OnClose() override { Note("closed"); }

        test::Events& events;
        std::function<void()> afterEvent = [] {};
    };

    void Use(CBIIChannel* channel) {
        m_channel = ruvo::ref_ptr<CBIIChannel>::adopt(channel);
        m_channel->SetSink(&m_sink);
    }

    void TearDown() override {
        m_channel.reset();
        EXPECT_TRUE(WaitUntil([this] { return test::RefCount(m_sink) == 1; })) << "the channel is still alive";
        NetworkTest::TearDown();
        EXPECT_EQ(ruvofevent_table_count(m_task.GetEventTable()), 0u);
        EXPECT_EQ(test::RefCount(m_task), 1u);
    }

    void Connect(uint16_t port, const char* host = "127.0.0.1") {
        OnTask([&] { m_channel->Connect(host, port); });
    }

    uint32_t Send(const std::string& message, uint32_t tries = 1, uint32_t intervalMs = kAnHour, bool notify = true) {
        uint32_t sequence = 0;
        void* data = std::memcpy(std::malloc(message.size()), message.data(), message.size());
        EXPECT_TRUE(m_channel->Send(data, message.size(), &sequence, tries, intervalMs, notify));
        return sequence;
    }

    void ExpectHopelessConnectsToFail() {
        Connect(1, nullptr);
        Connect(0);
        Connect(1, "no address");
        m_channel->Connect("127.0.0.1", 1);  // Off any task.
        ruvosocket_set_proxy(1, nullptr, 0, nullptr, nullptr);
        Connect(1);
        ruvosocket_reset_proxy();
        EXPECT_EQ(m_events.Take(), Texts(5, "failed"));
        EXPECT_EQ(m_channel->GetHandle(), INVALID_SOCKET);
    }

    Sink m_sink{m_events};
    ruvo::ref_ptr<CBIIChannel> m_channel;
    PlainSocket m_peer;
};

class TcpChannel : public ChannelTest {
protected:
    void SetUp() override {
        CBIIChannel* alias = nullptr;
        ASSERT_TRUE(bi_create_tcp_channel(&m_tcp, &alias));
        Use(alias);
    }

    void ConnectToPeer(CRUVOTaskBase& task) {
        test::RunOn(task, [&] { m_channel->Connect("127.0.0.1", m_listener.Port()); });
        m_peer = m_listener.Accept();
        ASSERT_EQ(m_events.Take(1), Texts{"connected"});
    }

    const PlainSocket m_listener = PlainSocket::Listener();
    CBIITCPChannel* m_tcp = nullptr;
};

TEST_F(TcpChannel, CarriesPacketsBothWaysAndKeepsPendingOnesAcrossConnections) {
    const std::string large = Framed(std::string(60000, 'x'));
    EXPECT_EQ(Send(Framed("early")), 1u);
    ConnectToPeer(m_task);
    EXPECT_EQ(Send(large), 2u);
    EXPECT_TRUE(m_peer.Receive(7 + large.size()) == Framed("early") + large);
    EXPECT_NE(m_channel->GetHandle(), INVALID_SOCKET);

    m_peer.Send(Framed("reply") + large);
    m_peer.Close();
    EXPECT_TRUE(m_events.Take(3) == (Texts{Framed("reply"), large, "closed"}));
    EXPECT_EQ(m_channel->GetHandle(), INVALID_SOCKET);

    EXPECT_EQ(Send(Framed("again")), 3u);
    ConnectToPeer(m_task);
    EXPECT_EQ(m_peer.Receive(7), Framed("again"));
}

TEST_F(TcpChannel, ItsHandleTurnsInvalidBeforeTheClosedConnectionGivesItUp) {
    ConnectToPeer(m_task);
    static SOCKET connected, seenWhileClosing;
    static CBIIChannel* channel;
    static decltype(&closesocket) realClose;
    connected = seenWhileClosing = m_channel->GetHandle();
    channel = m_channel.get();
    realClose = __imp_closesocket;
    const test::Intercept intercept(__imp_closesocket, [](SOCKET handle) {
        if (handle == connected) {
            seenWhileClosing = channel->GetHandle();
        }
        return realClose(handle);
    });
    m_peer.Close();
    EXPECT_EQ(m_events.Take(1), Texts{"closed"});
    EXPECT_EQ(seenWhileClosing, INVALID_SOCKET);
}

TEST_F(TcpChannel, RepeatsAMessageUntilItIsCancelledOrGivenUp) {
    ConnectToPeer(m_task);
    const time_t start = std::time(nullptr);
    const uint32_t cancelled = OnTask([&] { return Send(Framed("a"), 2, kAnHour); });
    Send(Framed("b"), 2, 1000);
    EXPECT_EQ(m_peer.Receive(9), Framed("a") + Framed("b") + Framed("b"));
    EXPECT_TRUE(m_channel->CancelSend(cancelled));
    EXPECT_FALSE(m_channel->CancelSend(cancelled));
    EXPECT_EQ(m_events.Take(1), Texts{"lost 2 for 0"});
    EXPECT_GE(std::time(nullptr) - start, 2);

    m_channel->Close(7);
    EXPECT_TRUE(m_peer.SeesClose());
    EXPECT_EQ(m_events.Take(), Texts{});
}

TEST_F(TcpChannel, CloseReportsWhatAskedForItUnlessItIsSilent) {
    char byte = 0;
    uint32_t sequence = 0;
    EXPECT_FALSE(m_channel->Send(nullptr, 1, &sequence, 1, 0, true));
    EXPECT_FALSE(m_channel->Send(&byte, 0, &sequence, 1, 0, true));
    EXPECT_FALSE(m_channel->Send(&byte, -1, &sequence, 1, 0, true));
    for (const bool notify : {true, false, true}) {
        Send(Framed("x"), 1, 0, notify);
    }
    m_channel->Close(7);
    Send(Framed("x"));
    m_channel->Close(kBIReasonSilent);

    auto& channel = static_cast<CBITCPChannel&>(*m_tcp);
    EXPECT_EQ(Send(Framed("x")), 5u);
    EXPECT_TRUE(channel.HasDueSend());
    channel.ClearPending();
    EXPECT_FALSE(channel.HasDueSend());
    EXPECT_EQ(m_events.Take(), (Texts{"lost 1 for 7", "lost 3 for 7"}));
}

TEST_F(TcpChannel, ReportsEveryWayOfNotConnecting) {
    EXPECT_FALSE(bi_create_tcp_channel(nullptr));
    ExpectHopelessConnectsToFail();
    const uint16_t closedPort = PlainSocket::Listener().Port();
    Connect(closedPort);
    EXPECT_EQ(m_events.Take(1), Texts{"failed"});
    m_tcp->SetHeadLength(0);
    Connect(m_listener.Port());
    EXPECT_EQ(m_events.Take(1), Texts{"failed"});
}

TEST_F(TcpChannel, TakesAnotherFraming) {
    m_tcp->SetHeadLength(1);
    m_tcp->SetMaxPacketSize(1);
    m_tcp->SetPacketLengthFunc([](const void* head, uint32_t, uint32_t* total) {
        *total = *static_cast<const char*>(head) - '0';
        return true;
    });
    ConnectToPeer(m_task);
    m_peer.Send("3ab10");
    EXPECT_EQ(m_events.Take(3), (Texts{"3ab", "1", "closed"}));
}

TEST_F(TcpChannel, TheSinkMayCloseAndReleaseItInACallback) {
    ConnectToPeer(m_task);
    OnTask([&] {
        m_sink.afterEvent = [&] {
            m_channel->Close(kBIReasonSilent);
            m_channel.reset();
        };
    });
    m_peer.Send(Framed("one") + Framed("two"));
    EXPECT_TRUE(m_peer.SeesClose());
    Settle();
    EXPECT_EQ(m_events.Take(), Texts{Framed("one")});
}

TEST_F(TcpChannel, MovesToTheTaskThatConnectsAndOutlivesIt) {
    ConnectToPeer(m_task);
    const PlainSocket firstPeer = std::move(m_peer);
    const auto other = ruvo::ref_ptr<CRUVOTaskIO>::adopt(new CRUVOTaskIO("other", 1, 1));
    other->Start();
    ConnectToPeer(*other);
    EXPECT_TRUE(firstPeer.SeesClose());
    Settle();  // The first task lets go of the channel.
    Send(Framed("moved"));
    EXPECT_EQ(m_peer.Receive(7), Framed("moved"));

    other->Stop();
    Send(Framed("never"));
    m_channel.reset();
    EXPECT_TRUE(m_peer.SeesClose());
    EXPECT_EQ(test::RefCount(*other), 1u);
}

TEST_F(TcpChannel, OtherThreadsMaySendCloseAndReleaseWhileTheTaskIsBusy) {
    std::string flood;
    for (int i = 0; i < 2000; ++i) {
        flood += Framed("incoming");
    }
    for (int round = 0; round < 30; ++round) {
        ConnectToPeer(m_task);
        m_peer.Send(flood);
        {
            const auto work = [&](bool closes) {
                for (int i = 0; i < 50; ++i) {
                    m_channel->CancelSend(Send(Framed("outgoing"), 3, 0) - 5);
                    m_channel->SetSink(&m_sink);
                    if (closes && i == round) {
                        m_channel->Close(1);
                    }
                }
            };
            const std::jthread sender(work, false), closer(work, round % 2 == 0);
        }
        m_channel.reset();
        ASSERT_TRUE(WaitUntil([&] { return test::RefCount(m_sink) == 1; }));
        EXPECT_EQ(Registrations(), 0u);
        m_events.Take();
        SetUp();
    }
}

class UdpChannel : public ChannelTest {
protected:
    void SetUp() override {
        SKIP_WITHOUT_PRIVATE_NETWORK();
        CBIIChannel* channel = nullptr;
        ASSERT_TRUE(bi_create_udp_channel(&channel));
        Use(channel);
        m_peer = PlainSocket::Udp();
    }

    // Returns the channel's own port, which it gets with its first datagram.
    uint16_t Open(const char* host) {
        Connect(m_peer.Port(), host);
        EXPECT_EQ(m_events.Take(), Texts{"connected"});
        Send("hello");
        Settle();
        uint16_t port = 0;
        EXPECT_TRUE(ruvosocket_get_local_port(m_channel->GetHandle(), &port));
        return port;
    }
};

TEST_F(UdpChannel, RepeatsAMessageEveryTickUntilItIsCancelledOrGivenUp) {
    const uint32_t cancelled = Send("once", 9, 500);
    Send("twice", 2, 500);
    Send("never", 0);
    OnTask([&] {
        m_channel->Connect("127.0.0.1", m_peer.Port());
        EXPECT_TRUE(m_channel->CancelSend(cancelled));
    });
    EXPECT_EQ(m_events.Take(3), (Texts{"connected", "lost 3 for 0", "lost 2 for 0"}));
    for (const char* expected : {"once", "twice", "twice"}) {
        EXPECT_EQ(m_peer.ReceiveFrom().bytes, expected);
    }
    EXPECT_FALSE(m_peer.Readable({}));
}

TEST_F(UdpChannel, HearsOnlyItsPeerUnlessThatIsAGroup) {
    const PlainSocket otherPort = PlainSocket::Udp();
    const std::pair<const char*, Texts> cases[] = {
        {"127.0.0.1", {"same port"}}, {"127.0.0.2", {}}, {"127.255.255.255", {"other port", "same port"}}};
    for (const auto& [host, heard] : cases) {
        const uint16_t port = Open(host);
        otherPort.SendTo(port, "other port");
        m_peer.SendTo(port, "same port");
        Settle();
        EXPECT_EQ(m_events.Take(heard.size()), heard) << host;
    }
}

TEST_F(UdpChannel, AfterCloseMessagesOnlyUseUpTheirTries) {
    const test::BaseLog log;
    Open("127.0.0.1");
    m_channel->Close(3);
    EXPECT_EQ(m_channel->GetHandle(), INVALID_SOCKET);
    EXPECT_EQ(Registrations(), 0u);
    Send("late", 1, 0);
    EXPECT_EQ(m_events.Take(2), (Texts{"lost 1 for 3", "lost 2 for 0"}));
    EXPECT_TRUE(log.Has("udpchannel: Send Fail why???"));
}

TEST_F(UdpChannel, ReportsEveryWayOfNotConnecting) {
    EXPECT_FALSE(bi_create_udp_channel(nullptr));
    ExpectHopelessConnectsToFail();
}

}  // namespace
