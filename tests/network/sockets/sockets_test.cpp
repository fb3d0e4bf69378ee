#include "network/sockets/socket_factories.h"
#include "tests/network/sockets/network_fixture.h"

namespace {

using test::PlainSocket;
using test::Texts;

class Sockets : public test::NetworkTest,
                CRUVOITCPSocketSink,
                CRUVOITCPCnnSocketSink,
                CRUVOITCPListenSocketSink,
                CRUVOIUDPSocketSink {
protected:
    void CreateAll() {
        m_tcp.reset(ruvosocket_create_tcp());
        m_connector.reset(ruvosocket_create_tcp_cnn());
        m_listener.reset(ruvosocket_create_tcp_listen());
        m_udp.reset(ruvosocket_create_udp());
        m_tcp->SetSink(this);
        m_connector->SetSink(this);
        m_listener->SetSink(this);
        m_udp->SetSink(this);
    }

    void SetUp() override {
        OnTask([this] { CreateAll(); });
    }

    void Note(std::string event) {
        m_events.Add(std::move(event));
        m_afterEvent();
    }

    void OnRecv(CRUVOITCPSocket* socket) override {
        std::string bytes(socket->GetAvailable(), '\0');
        EXPECT_EQ(socket->Recv(bytes.data(), bytes.size()), std::ssize(bytes));
        Note("received " + bytes);
    }
    void OnSend(CRUVOITCPSocket*) override { Note("writable"); }
    void OnClose(CRUVOITCPSocket* socket) override {
        EXPECT_EQ(socket->GetHandle(), INVALID_SOCKET);
        Note("closed");
    }
    void OnConnect(bool connected, CRUVOITCPCnnSocket*, bool error) override {
        Note(connected ? "connected" : error ? "failed" : "timed out");
    }
    void OnListen(uint16_t port, CRUVOITCPListenSocket*) override { m_listeningPort = port; }
    void OnAccept(CRUVOITCPListenSocket* socket) override {
        m_accepted = PlainSocket(socket->Accept());
        Note("accepted");
    }
    void OnClose(CRUVOITCPListenSocket*) override { Note("stopped listening"); }
    void OnBind(bool, uint16_t port, CRUVOIUDPSocket*) override { Note("bound " + std::to_string(port)); }
    void OnRecv(const void* data, uint32_t length, const char* address, uint16_t port, CRUVOIUDPSocket*) override {
        m_afterEvent();
        m_events.Add(std::string(static_cast<const char*>(data), length) + " from " + address + ":" +
                     std::to_string(port));
    }

    std::function<void()> m_afterEvent = [] {};
    std::unique_ptr<CRUVOITCPSocket> m_tcp;
    std::unique_ptr<CRUVOITCPCnnSocket> m_connector;
    std::unique_ptr<CRUVOITCPListenSocket> m_listener;
    std::unique_ptr<CRUVOIUDPSocket> m_udp;
    uint16_t m_listeningPort = 0;
    PlainSocket m_peer, m_accepted;
};

TEST_F(Sockets, AStreamReportsRoomOncePerSendAndThenThePeersClose) {
    OnTask([&] { m_tcp->Attach(Connection(m_peer)); });
    EXPECT_EQ(m_events.Take(1), Texts{"writable"});
    EXPECT_EQ(OnTask([&] { return m_tcp->Send("ping", 4); }), 4);
    EXPECT_EQ(m_peer.Receive(4), "ping");
    EXPECT_EQ(m_events.Take(1), Texts{"writable"});
    EXPECT_EQ(OnTask([&] { return m_tcp->Send(nullptr, 4); }), -1);
    EXPECT_EQ(m_events.Take(1), Texts{"writable"});

    m_peer.Send("pong");
    m_peer.Close();
    EXPECT_EQ(m_events.Take(2), (Texts{"received pong", "closed"}));
    EXPECT_EQ(Registrations(), 0u);
    EXPECT_EQ(OnTask([&] { return m_tcp->Send("late", 4); }), -1);
}

TEST_F(Sockets, AStreamsOptionsReachItsHandleUntilItIsDetached) {
    const SOCKET handle = Connection(m_peer);
    OnTask([&] {
        m_tcp->Attach(handle);
        m_tcp->Attach(handle);
        uint32_t sendSize = 0, receiveSize = 0;
        uint16_t localPort = 0, peerPort = 0;
        EXPECT_TRUE(m_tcp->SetSendBufSize(20000) && m_tcp->GetSendBufSize(&sendSize));
        EXPECT_TRUE(m_tcp->SetRecvBufSize(30000) && m_tcp->GetRecvBufSize(&receiveSize));
        EXPECT_EQ(std::pair(sendSize, receiveSize), std::pair(20000u, 30000u));
        EXPECT_TRUE(m_tcp->SetNoDelay(true) && m_tcp->GetLocalPort(&localPort) && m_tcp->GetPeerPort(&peerPort));
        EXPECT_TRUE(m_tcp->ChangeEvents(RUVOFEVENT_WRITE, true));

        const PlainSocket detached(m_tcp->Detach());
        EXPECT_EQ(std::pair(localPort, peerPort), std::pair(detached.Port(), m_peer.Port()));
        EXPECT_FALSE(m_tcp->SetNoDelay(true) || m_tcp->GetSendBufSize(&sendSize) || m_tcp->ChangeEvents(2, false));
    });
    EXPECT_EQ(Registrations(), 0u);
}

TEST_F(Sockets, AStreamThatEndsInItsOwnCallbackHearsNoMoreOfThatEvent) {
    PlainSocket nextPeer;
    const std::function<void()> endings[] = {
        [&] { m_tcp->Close(); },
        [&] {
            m_tcp->Attach(Connection(nextPeer));
            m_tcp->ChangeEvents(RUVOFEVENT_WRITE, true);
        },
        [&] { m_tcp.reset(); },
    };
    for (const auto& ending : endings) {
        PlainSocket readableAndWritable(Connection(m_peer));
        m_peer.Send("x");
        ASSERT_TRUE(readableAndWritable.Readable());
        OnTask([&] {
            m_afterEvent = ending;
            m_tcp->Attach(readableAndWritable.Detach());
        });
        EXPECT_TRUE(m_peer.SeesClose());
        Settle();
        EXPECT_EQ(m_events.Take(), Texts{"received x"});
    }
    EXPECT_EQ(Registrations(), 0u);
}

TEST_F(Sockets, AConnectionAttemptHasExactlyOneOutcome) {
    const test::BaseLog log;
    PlainSocket listener = PlainSocket::Listener();
    const uint16_t port = listener.Port();
    EXPECT_TRUE(OnTask([&] {
        m_connector->SetLocalAddress("nowhere", 0);
        return !m_connector->Connect(nullptr, port, 0) && m_connector->Connect("127.0.0.1", port, 0);
    }));
    EXPECT_EQ(m_events.Take(1), Texts{"connected"});
    EXPECT_TRUE(log.Has("CFEventProxy: CRUVOTCPCnnSocket::Connect ruvosocket_bind failed."));
    listener.Accept().Close();
    Settle();
    EXPECT_TRUE(ruvosocket_close(OnTask([&] { return m_connector->Detach(); })));

    listener.Close();
    EXPECT_TRUE(OnTask([&] {
        m_connector->SetLocalAddress("127.0.0.2", 0);
        return m_connector->Connect("127.0.0.1", port, 0);
    }));
    EXPECT_EQ(m_events.Take(1), Texts{"failed"});
    Settle();
    EXPECT_EQ(m_events.Take(), Texts{});
}

TEST_F(Sockets, AnAttemptThatNobodyAnswersTimesOut) {
    // A listener whose backlog is full leaves further attempts without an answer for a while.
    const PlainSocket listener(ruvosocket_create(true, 0, 0));
    ASSERT_TRUE(ruvosocket_bind(listener.handle(), "127.0.0.1", 0) && ruvosocket_listen(listener.handle(), 1));
    PlainSocket fillers[4];
    for (PlainSocket& filler : fillers) {
        filler = PlainSocket(ruvosocket_create_nonblocking(true, AF_INET));
        ASSERT_EQ(ruvosocket_connect(filler.handle(), "127.0.0.1", listener.Port()), 1);
    }
    EXPECT_TRUE(OnTask([&] { return m_connector->Connect("127.0.0.1", listener.Port(), 1); }));
    EXPECT_EQ(m_events.Take(1), Texts{"timed out"});
}

TEST_F(Sockets, AListenerReportsEveryConnectionWhicheverWayItWasOpened) {
    constexpr uint32_t kAnHour = 3600000;
    for (const bool attach : {false, true}) {
        for (const uint32_t timeout : {kRuvoNoAcceptTimeout, kAnHour}) {
            uint16_t port = 0;
            ASSERT_TRUE(OnTask([&] {
                return (attach ? m_listener->Attach(PlainSocket::Listener().Detach(), timeout)
                               : m_listener->Listen("127.0.0.1", 0, timeout, 5)) &&
                       m_listener->GetLocalPort(&port);
            }));
            EXPECT_EQ(std::exchange(m_listeningPort, 0), attach ? 0 : port);
            for (int i = 0; i < 2; ++i) {
                PlainSocket::ConnectedTo(port).Send("hi");
                ASSERT_EQ(m_events.Take(1), Texts{"accepted"});
                EXPECT_EQ(m_accepted.Receive(2), "hi");
            }
        }
    }
    EXPECT_EQ(Registrations(), 1u);
}

TEST_F(Sockets, AListenerThatTimesOutKeepsItsHandleUntilClosed) {
    EXPECT_TRUE(OnTask([&] { return m_listener->Listen("127.0.0.1", 0, 1, 5); }));
    EXPECT_EQ(m_events.Take(1), Texts{"stopped listening"});
    OnTask([&] {
        uint16_t port;
        EXPECT_TRUE(m_listener->GetLocalPort(&port));
        m_listener->Close();
        EXPECT_FALSE(m_listener->GetLocalPort(&port));
        EXPECT_EQ(m_listener->Accept(), INVALID_SOCKET);
        EXPECT_FALSE(m_listener->Listen("not an address", 0, 1, 5));
    });
}

TEST_F(Sockets, WhatCanNeverGetAnEventFails) {
    const auto expectAllToFail = [this] {
        const PlainSocket listening = PlainSocket::Listener();
        for (const uint32_t timeout : {kRuvoNoAcceptTimeout, 5000u}) {
            EXPECT_FALSE(m_listener->Listen("127.0.0.1", 0, timeout, 5));
            EXPECT_FALSE(m_listener->Attach(listening.handle(), timeout));
        }
        EXPECT_FALSE(m_connector->Connect("127.0.0.1", listening.Port(), 0));
        EXPECT_FALSE(m_udp->Create(0, "", 0));
        EXPECT_EQ(m_udp->GetHandle(), INVALID_SOCKET);
    };
    OnTask([&] {
        CRUVOUDPSocket tableFillers[kRuvoFEventCapacity];
        for (CRUVOUDPSocket& filler : tableFillers) {
            EXPECT_TRUE(filler.Create(0, "", 0));
        }
        expectAllToFail();
    });

    // Off any task.
    m_task.Stop();
    CreateAll();
    expectAllToFail();
    m_tcp->Attach(Connection(m_peer));
    EXPECT_EQ(m_tcp->Send("x", 1), -1);
    EXPECT_TRUE(m_peer.SeesClose());
    EXPECT_EQ(m_events.Take(), Texts{});
    EXPECT_EQ(m_listeningPort, 0);
}

TEST_F(Sockets, ADualStackSocketTalksToAnIpv4Peer) {
    SKIP_WITHOUT_PRIVATE_NETWORK();
    m_peer = PlainSocket::Udp();
    uint16_t localPort = 0;
    OnTask([&] {
        EXPECT_TRUE(m_udp->Create(5000, "", 77));
        EXPECT_TRUE(m_udp->SetSendBufSize(20000) && m_udp->SetRecvBufSize(20000));
        EXPECT_EQ(m_udp->SendTo("127.0.0.1", m_peer.Port(), "ping", 4), 4);
        EXPECT_TRUE(m_udp->GetLocalPort(&localPort));
    });
    EXPECT_EQ(m_events.Take(), Texts{"bound 77"});
    EXPECT_EQ(m_peer.ReceiveFrom().bytes, "ping");

    // Neither an empty nor an overlong datagram is reported, or taken for a close.
    m_peer.SendTo(localPort, "");
    m_peer.SendTo(localPort, std::string(kRuvoMaxDatagram + 1, 'x'));
    OnTask([&] { m_afterEvent = [&] { m_udp.reset(); }; });
    m_peer.SendTo(localPort, "pong");
    EXPECT_EQ(m_events.Take(1), Texts{"pong from 127.0.0.1:" + std::to_string(m_peer.Port())});
}

TEST_F(Sockets, AnAttachedIpv4SocketKnowsItsSender) {
    m_peer = PlainSocket::Udp();
    PlainSocket own(ruvosocket_create_nonblocking(false, AF_INET));
    ASSERT_TRUE(ruvosocket_bind(own.handle(), "127.0.0.1", 0));
    m_peer.SendTo(own.Port(), "one");
    OnTask([&] { m_udp->Attach(own.Detach(), AF_INET); });
    EXPECT_EQ(m_events.Take(1), Texts{"one from 127.0.0.1:" + std::to_string(m_peer.Port())});

    OnTask([&] {
        EXPECT_EQ(m_udp->SendTo("127.0.0.1", m_peer.Port(), "two", 3), 3);
        EXPECT_TRUE(m_udp->ChangeEvents(RUVOFEVENT_READ, true));
        own = PlainSocket(m_udp->Detach());
        m_udp->Close();
        EXPECT_EQ(m_udp->SendTo("127.0.0.1", m_peer.Port(), "three", 5), 0);
    });
    const auto datagram = m_peer.ReceiveFrom();
    EXPECT_EQ(std::tie(datagram.bytes, datagram.senderPort), std::tuple("two", own.Port()));
}

TEST_F(Sockets, ADescriptorThatFailsIsOnlyReportedAsClosed) {
    struct Sink : CRUVOFESocketSink {
        void OnReadable() override { heard += 'r'; }
        void OnWritable(CRUVOFESocket*) override { heard += 'w'; }
        void OnClose() override { heard += 'c'; }
        std::string heard;
    } sink;
    OnTask([&] {
        CRUVOFESocket core;
        core.SetSink(&sink);
        core.DisableReadCheck();
        core.Attach(Connection(m_peer));
        core.ChangeEvents(RUVOSOCKET_EVENTS_READ_WRITE, false);
        ruvofevent_table* table = ruvotask_current_fevent_table();
        ruvosocket_fevent_callback(table, core.GetHandle(), RUVOFEVENT_ALL, table->begin()->context);
        EXPECT_FALSE(core.Close()) << "closed already";
    });
    EXPECT_EQ(sink.heard, "c");
}

TEST(ProxySetting, MakesTheFactoriesThatConsultItRefuse) {
    const auto made = [](auto*... sockets) {
        return (std::string() + ... + (std::unique_ptr<std::remove_pointer_t<decltype(sockets)>>(sockets) ? '1' : '0'));
    };
    RUVOProxyConfig* const setting = ruvosocket_reset_proxy();
    ruvosocket_set_proxy(1, "proxy", 8080, "user", "secret");
    EXPECT_EQ(made(ruvosocket_create_tcp_cnn(), ruvosocket_create_tcp_listen(), ruvosocket_create_udp()), "000");
    EXPECT_EQ(made(ruvosocket_create_tcp_cnn_direct(), ruvosocket_create_tcp_listen_direct(),
                   ruvosocket_create_udp_direct(), ruvosocket_create_tcp(), ruvosocket_create_combine_tcp()),
              "11111");
    for (const uint32_t type : {0, 1}) {
        EXPECT_EQ(made(ruvosocket_create_tcp_cnn_with_proxy(type, "proxy", 1, "", ""),
                       ruvosocket_create_tcp_listen_with_proxy(type, "proxy", 1, "", ""),
                       ruvosocket_create_udp_with_proxy(type, "proxy", 1, "", "")),
                  type == 0 ? "111" : "000");
    }

    ruvosocket_set_proxy(0, nullptr, 0, "", "other");
    EXPECT_EQ(setting->type + setting->port, 0u);
    EXPECT_EQ((Texts{setting->host, setting->user, setting->password}), (Texts{"proxy", "user", "other"}));
    ruvosocket_proxy_atexit();
    EXPECT_FALSE(setting->host || setting->user || setting->password);
}

}  // namespace
