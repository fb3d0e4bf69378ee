#include <algorithm>

#include "tests/network/sockets/network_fixture.h"

extern "C" decltype(&sendto) __imp_sendto;
extern "C" decltype(&recvfrom) __imp_recvfrom;
extern "C" decltype(&gethostbyname) __imp_gethostbyname;

namespace {

using test::Intercept;
using test::PlainSocket;
using test::Texts;

uint32_t Ip(const char* text) {
    return ruvonet_parse_ipv4(text).value().s_addr;
}

struct NetHelpers : testing::Test {
    NetHelpers() { ruvonet_startup(); }
};

TEST_F(NetHelpers, AddressesAndTextsConvertBothWays) {
    const ruvo::heap_ptr<in_addr> ipv4(ruvonet_text_to_ipv4("192.0.2.7"));
    const ruvo::heap_ptr<in6_addr> ipv6(ruvonet_text_to_ipv6("2001:DB8:0::1"));
    EXPECT_EQ(ntohl(ipv4[0].s_addr), 0xC0000207);
    EXPECT_EQ(ruvonet_ipv4_to_text(ipv4.get()).view(), "192.0.2.7");
    EXPECT_EQ(ruvonet_ipv6_to_text(ipv6.get()).view(), "2001:db8::1");
    EXPECT_EQ(ruvonet_text_to_ipv4("::1"), nullptr);
    EXPECT_EQ(ruvonet_text_to_ipv6("192.0.2.7"), nullptr);
    EXPECT_EQ(ruvonet_text_to_ipv4(nullptr), nullptr);

    EXPECT_EQ(ruvonet_nat64_to_ipv4_text("C0A8:01fE").view(), "192.168.1.254");
    EXPECT_EQ(ruvonet_nat64_to_ipv4_text("c0a8:101").view(), "");
    EXPECT_EQ(ruvonet_hex_digit('F') + ruvonet_hex_digit('g'), 0u);
    for (const auto swap : {ruvonet_swap64, ruvonet_hton64, ruvonet_ntoh64}) {
        EXPECT_EQ(swap(0x0102030405060708), 0x0807060504030201u);
    }
}

TEST_F(NetHelpers, TheLocalAddressIsThePreferredOrFirstUsableOne) {
    static std::vector<uint32_t> addresses;
    const Intercept intercept(__imp_gethostbyname, [](const char*) {
        static std::vector<char*> list;
        static hostent entry;
        list.clear();
        for (uint32_t& address : addresses) {
            list.push_back(reinterpret_cast<char*>(&address));
        }
        list.push_back(nullptr);
        entry.h_addr_list = list.data();
        return &entry;
    });
    const struct {
        std::vector<const char*> machine;
        const char* preferred;
        const char* chosen;
        Texts listed;
    } cases[] = {
        {{}, "10.0.0.1", "0.0.0.0", {}},
        {{"127.0.0.1", "169.254.1.2"}, "169.254.1.2", "127.0.0.1", {"169.254.1.2"}},
        {{"0.1.2.3", "12.0.0.1", "10.0.0.2"}, "10.0.0.3", "12.0.0.1", {"12.0.0.1", "10.0.0.2"}},
        {{"10.0.0.1", "10.0.0.2"}, "10.0.0.2", "10.0.0.2", {"10.0.0.1", "10.0.0.2"}},
    };
    for (const auto& c : cases) {
        addresses.clear();
        std::ranges::transform(c.machine, std::back_inserter(addresses), Ip);
        ruvonet_set_preferred_ipv4(Ip(c.preferred));
        EXPECT_EQ(ruvonet_get_preferred_ipv4(), Ip(c.preferred));
        EXPECT_EQ(ruvonet_get_local_ipv4(), Ip(c.chosen)) << c.chosen;

        ruvo::vector<ruvo::strutf8> texts;
        EXPECT_TRUE(ruvonet_get_local_ipv4_list(&texts));
        EXPECT_TRUE(std::ranges::equal(texts, c.listed, {}, &ruvo::strutf8::view)) << c.chosen;
    }
    EXPECT_FALSE(ruvonet_get_local_ipv4_list(nullptr));

    addresses.assign(25, Ip("10.0.0.1"));
    ruvonet_ipv4_list list;
    EXPECT_TRUE(ruvonet_gethostbyname_list("many", &list, nullptr));
    EXPECT_EQ(list.count, 10u);
}

TEST_F(NetHelpers, OnlyNamesAreLookedUp) {
    const test::BaseLog log;
    ruvonet_address_list any;
    ruvonet_ipv4_list ipv4;
    bool lookedUp = false;
    EXPECT_TRUE(ruvonet_getaddrinfo("::1", &any, &lookedUp));
    EXPECT_EQ(std::tuple(any.count, any.entries[0].text.view(), any.entries[0].family), std::tuple(1u, "::1", 23u));
    EXPECT_TRUE(ruvonet_gethostbyname_list("192.0.2.7", &ipv4, &lookedUp));
    EXPECT_EQ(std::tuple(ipv4.count, ipv4.addresses[0]), std::tuple(1u, Ip("192.0.2.7")));
    EXPECT_FALSE(lookedUp);
    EXPECT_EQ(ruvonet_gethostbyname("192.0.2.7", &lookedUp), Ip("192.0.2.7"));
    EXPECT_TRUE(std::exchange(lookedUp, false));

    // The system lists an address once for each socket type.
    EXPECT_TRUE(ruvonet_getaddrinfo("localhost", &any, &lookedUp));
    EXPECT_TRUE(lookedUp);
    EXPECT_EQ(std::count_if(any.entries, any.entries + any.count,
                            [](const auto& entry) { return entry.text == "127.0.0.1" && entry.family == AF_INET; }),
              1);
    EXPECT_EQ(ruvonet_gethostbyname("localhost", nullptr), Ip("127.0.0.1"));
    EXPECT_EQ(log.Lines(), Texts{"ruvonet: ruvonet_gethostbyname  127.0.0.1"});

    EXPECT_FALSE(ruvonet_getaddrinfo(nullptr, &any, nullptr));
    EXPECT_FALSE(ruvonet_gethostbyname_list(nullptr, &ipv4, nullptr));
    EXPECT_EQ(any.count + ipv4.count + ruvonet_gethostbyname(nullptr, nullptr), 0u);
}

TEST_F(NetHelpers, BroadcastAndMulticastAddressesAreGroups) {
    for (const char* group : {"255.255.255.255", "224.0.0.1", "239.255.0.1", "127.255.255.255"}) {
        EXPECT_TRUE(ruvonet_is_group_ipv4(Ip(group))) << group;
    }
    for (const char* single : {"127.0.0.1", "127.0.0.255", "223.0.0.1", "240.0.0.1"}) {
        EXPECT_FALSE(ruvonet_is_group_ipv4(Ip(single))) << single;
    }
}

TEST_F(NetHelpers, BlockingSocketsConnectAndTimeOut) {
    const PlainSocket listener(ruvosocket_create(true, 0, 0));
    const PlainSocket client(ruvosocket_create(true, 30, 30));
    uint16_t port = 0, peerPort = 0;
    ASSERT_TRUE(ruvosocket_bind(listener.handle(), "127.0.0.1", 0));
    ASSERT_TRUE(ruvosocket_listen(listener.handle(), 1));
    ASSERT_TRUE(ruvosocket_get_local_port(listener.handle(), &port));
    EXPECT_FALSE(ruvosocket_get_peer_port(client.handle(), &peerPort));
    ASSERT_EQ(ruvosocket_connect(client.handle(), "127.0.0.1", port), 1);
    PlainSocket server(ruvosocket_accept(listener.handle()));
    EXPECT_TRUE(ruvosocket_get_peer_port(server.handle(), &peerPort));
    EXPECT_EQ(peerPort, client.Port());

    char byte;
    EXPECT_EQ(recv(client.handle(), &byte, 1, 0), SOCKET_ERROR);
    EXPECT_TRUE(ruvosocket_close(server.Detach()));
    EXPECT_FALSE(ruvosocket_close(INVALID_SOCKET));
    EXPECT_TRUE(ruvosocket_noop_true() && !ruvosocket_noop_false());
}

TEST_F(NetHelpers, AnIpv6TextBindsAnIpv6Socket) {
    const PlainSocket socket(ruvosocket_create_nonblocking(false, AF_INET6));
    uint16_t port = 0;
    EXPECT_TRUE(ruvosocket_bind(socket.handle(), "::1", 0));
    EXPECT_TRUE(ruvosocket_get_local_port(socket.handle(), &port));
    EXPECT_NE(port, 0);
}

TEST_F(NetHelpers, TextThatIsNoAddressReachesNobody) {
    const PlainSocket listener = PlainSocket::Listener();
    const PlainSocket tcp(ruvosocket_create(true, 0, 0));
    const PlainSocket udp(ruvosocket_create(false, 0, 0));
    const Intercept intercept(__imp_sendto,
                              [](SOCKET, const char*, int length, int, const sockaddr*, int) { return length; });
    for (const char* text : {"localhost", "127.0.0.256", " "}) {
        EXPECT_FALSE(ruvosocket_bind(tcp.handle(), text, 0)) << text;
        EXPECT_EQ(ruvosocket_connect(tcp.handle(), text, listener.Port()), 0) << text;
        EXPECT_EQ(ruvosocket_sendto(udp.handle(), AF_INET, "x", 1, text, 9), -1) << text;
        EXPECT_EQ(ruvosocket_sendto(udp.handle(), AF_INET6, "x", 1, text, 9), -1) << text;
    }
    EXPECT_EQ(ruvosocket_connect(tcp.handle(), "", listener.Port()), 0);
    EXPECT_EQ(ruvosocket_sendto(udp.handle(), AF_INET, "x", 1, "127.0.0.1", 0), 0);
    EXPECT_EQ(ruvosocket_sendto(udp.handle(), AF_IPX, "x", 1, "127.0.0.1", 9), -1);
    EXPECT_TRUE(ruvosocket_bind(tcp.handle(), nullptr, 0));
    EXPECT_TRUE(ruvosocket_bind(udp.handle(), "", 0));
}

TEST_F(NetHelpers, ADualStackDatagramGoesOutTwiceAndEitherCopyCounts) {
    static Texts destinations;
    static size_t failing;
    const Intercept intercept(__imp_sendto, [](SOCKET, const char*, int length, int, const sockaddr* to, int) {
        const auto* address = reinterpret_cast<const sockaddr_in6*>(to);
        destinations.push_back(ruvonet_ipv6_to_text(&address->sin6_addr).c_str() +
                               (" " + std::to_string(ntohs(address->sin6_port))));
        return destinations.size() == failing ? SOCKET_ERROR : length;
    });
    for (failing = 1; failing <= 2; ++failing) {
        destinations.clear();
        EXPECT_EQ(ruvosocket_sendto(1, AF_INET6, "abc", 3, "10.0.0.1", 700), 3);
        EXPECT_EQ(destinations, (Texts{"::ffff:10.0.0.1 700", "64:ff9b::a00:1 700"}));
    }
}

TEST_F(NetHelpers, AnIpv4SenderIsReportedAsDottedTextHoweverItArrives) {
    static const char* sender;
    const Intercept intercept(__imp_recvfrom, [](SOCKET, char*, int, int, sockaddr* from, int*) {
        auto* address = reinterpret_cast<sockaddr_in6*>(from);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(700);
        return inet_pton(AF_INET6, sender, &address->sin6_addr);
    });
    const std::pair<const char*, const char*> cases[] = {{"::ffff:10.0.0.1", "10.0.0.1"},
                                                         {"64:ff9b::a00:1", "10.0.0.1"},
                                                         {"64:ff9b::c0a8:1101", "192.168.17.1"},
                                                         {"2001:db8::ffff:1:2", "2001:db8::ffff:1:2"}};
    for (const auto& [arrived, reported] : cases) {
        sender = arrived;
        char byte, address[kRuvoNetAddressTextSize] = {};
        uint16_t port = 0;
        EXPECT_EQ(ruvosocket_recvfrom(1, &byte, 1, address, &port), 1);
        EXPECT_STREQ(address, reported);
        EXPECT_EQ(port, 700);
    }
}

}  // namespace
