#include "network/sockets/net_address.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "xplatform/common/ascii.h"
#include "xplatform/common/log.h"
#include "xplatform/common/runtime_heap.h"
#include "xplatform/common/set.h"

namespace {

constexpr char kTag[] = "ruvonet";
constexpr uint32_t kUnspecifiedNetwork = 0;
constexpr uint32_t kLoopbackNetwork = 127;
constexpr uint32_t kLinkLocalNetwork = 169;

constinit std::atomic<uint32_t> g_preferredIpv4 = 0;

uint32_t FirstOctet(uint32_t address) {
    return ntohl(address) >> 24;
}

bool LeavesTheMachine(uint32_t address) {
    return FirstOctet(address) != kUnspecifiedNetwork && FirstOctet(address) != kLoopbackNetwork;
}

void SetFlag(bool* flag) {
    if (flag) {
        *flag = true;
    }
}

// Null when the lookup fails.
auto LookUp(const char* host, const addrinfo* hints) {
    addrinfo* results = nullptr;
    getaddrinfo(host, nullptr, hints, &results);
    return std::unique_ptr<addrinfo, decltype([](addrinfo* list) { freeaddrinfo(list); })>(results);
}

bool AppendHostEntry(const char* host, ruvo::vector<uint32_t>& addresses) {
    const hostent* entry = gethostbyname(host);
    if (!entry) {
        return false;
    }
    for (char** next = entry->h_addr_list; *next; ++next) {
        uint32_t address;
        std::memcpy(&address, *next, sizeof address);
        addresses.push_back(address);
    }
    return true;
}

// False only when the machine has no name.
bool AppendLocalAddresses(ruvo::vector<uint32_t>& addresses) {
    char name[256] = {};
    if (gethostname(name, sizeof name) != 0) {
        return false;
    }
    AppendHostEntry(name, addresses);
    return true;
}

// inet_addr cannot tell 0.0.0.0 and 255.255.255.255 from a failure, so both are left to the lookup.
std::optional<uint32_t> NumericHost(const char* host) {
    const uint32_t address = inet_addr(host);
    return address != INADDR_ANY && address != INADDR_NONE ? std::optional(address) : std::nullopt;
}

ruvo::strutf8 ToText(int family, const void* address) {
    char text[kRuvoNetAddressTextSize] = {};
    return address ? inet_ntop(family, address, text, sizeof text) : nullptr;
}

// Empty for a family other than the two of the Internet.
ruvo::strutf8 ToText(const addrinfo& result) {
    switch (result.ai_family) {
        case AF_INET:
            return ruvonet_ipv4_to_text(&reinterpret_cast<const sockaddr_in*>(result.ai_addr)->sin_addr);
        case AF_INET6:
            return ruvonet_ipv6_to_text(&reinterpret_cast<const sockaddr_in6*>(result.ai_addr)->sin6_addr);
        default:
            return {};
    }
}

template <typename Address>
std::optional<Address> Parse(int family, const char* text) {
    Address address{};
    return text && inet_pton(family, text, &address) == 1 ? std::optional(address) : std::nullopt;
}

template <typename Address>
Address* CopyToHeap(const std::optional<Address>& address) {
    return address ? std::construct_at(ruvo::allocate_units<Address>(1).release(), *address) : nullptr;
}

bool IsLocalBroadcast(uint32_t address) {
    constexpr size_t kMaxInterfaces = 256;
    const auto interfaces = std::make_unique<INTERFACE_INFO[]>(kMaxInterfaces);
    DWORD bytes = 0;
    const SOCKET probe = socket(AF_INET, SOCK_DGRAM, 0);
    const bool listed = WSAIoctl(probe, SIO_GET_INTERFACE_LIST, nullptr, 0, interfaces.get(),
                                 kMaxInterfaces * sizeof(INTERFACE_INFO), &bytes, nullptr, nullptr) == 0;
    closesocket(probe);
    const std::span found(interfaces.get(), listed ? bytes / sizeof(INTERFACE_INFO) : 0);
    return std::ranges::any_of(found, [address](const INTERFACE_INFO& network) {
        const uint32_t hostBits = ~network.iiNetmask.AddressIn.sin_addr.s_addr;
        // A network of one or two addresses has none for broadcasts.
        return ntohl(hostBits) > 1 && address == (network.iiAddress.AddressIn.sin_addr.s_addr | hostBits);
    });
}

}  // namespace

void ruvonet_startup() {
    WSADATA data;
    if (const int error = WSAStartup(MAKEWORD(2, 2), &data)) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "WSAStartup failed with error: %d\n", error);
    }
}

void ruvonet_set_preferred_ipv4(uint32_t address) {
    g_preferredIpv4 = address;
}

uint32_t ruvonet_get_preferred_ipv4() {
    return g_preferredIpv4;
}

bool ruvonet_get_local_ipv4_list(ruvo::vector<ruvo::strutf8>* addresses) {
    ruvo::vector<uint32_t> local;
    if (!addresses || !AppendLocalAddresses(local)) {
        return false;
    }
    for (const uint32_t address : local) {
        if (LeavesTheMachine(address)) {
            addresses->push_back(ruvonet_ipv4_to_text(&address));
        }
    }
    return true;
}

uint32_t ruvonet_get_local_ipv4() {
    ruvo::vector<uint32_t> local;
    AppendLocalAddresses(local);
    return local.empty() ? 0 : ruvonet_choose_ipv4({&local[0], local.size()}, g_preferredIpv4);
}

uint32_t ruvonet_choose_ipv4(std::span<const uint32_t> candidates, uint32_t preferred) {
    const auto usable = [](uint32_t address) {
        return LeavesTheMachine(address) && FirstOctet(address) != kLinkLocalNetwork;
    };
    if (usable(preferred) && std::ranges::count(candidates, preferred) > 0) {
        return preferred;
    }
    if (const auto first = std::ranges::find_if(candidates, usable); first != candidates.end()) {
        return *first;
    }
    return candidates.empty() ? 0 : candidates.front();
}

bool ruvonet_is_group_ipv4(uint32_t address) {
    return address == INADDR_BROADCAST || IN_CLASSD(ntohl(address)) || IsLocalBroadcast(address);
}

uint32_t ruvonet_resolve_ipv4(const char* host) {
    addrinfo hints{};
    hints.ai_protocol = IPPROTO_UDP;
    const auto results = LookUp(host, &hints);
    for (const addrinfo* result = results.get(); result; result = result->ai_next) {
        if (result->ai_family == AF_INET) {
            return reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
        }
    }
    return 0;
}

uint32_t ruvonet_gethostbyname(const char* host, bool* looked_up) {
    SetFlag(looked_up);
    if (!host) {
        return 0;
    }
    if (const auto numeric = NumericHost(host)) {
        return *numeric;
    }
    const uint32_t address = ruvonet_resolve_ipv4(host);
    RUVOLOG_BASE(RUVOLOG_DEBUG, kTag, "ruvonet_gethostbyname  %s", ruvonet_ipv4_to_text(&address).c_str());
    return address;
}

bool ruvonet_getaddrinfo(const char* host, ruvonet_address_list* list, bool* looked_up) {
    list->count = 0;
    if (const uint32_t family = ruvonet_parse_ipv4(host) ? AF_INET : ruvonet_parse_ipv6(host) ? AF_INET6 : AF_UNSPEC) {
        list->entries[list->count++] = {host, family};
        return true;
    }
    SetFlag(looked_up);
    const auto results = host ? LookUp(host, nullptr) : nullptr;
    ruvo::set<ruvo::strutf8> taken;
    for (const addrinfo* result = results.get(); result && list->count < kRuvoNetMaxAddresses;
         result = result->ai_next) {
        const ruvo::strutf8 text = ToText(*result);
        if (!text.empty() && taken.insert(text)) {
            list->entries[list->count++] = {text, static_cast<uint32_t>(result->ai_family)};
        }
    }
    return results != nullptr;
}

bool ruvonet_gethostbyname_list(const char* host, ruvonet_ipv4_list* list, bool* looked_up) {
    list->count = 0;
    if (const auto numeric = host ? NumericHost(host) : std::nullopt) {
        list->addresses[list->count++] = *numeric;
        return true;
    }
    SetFlag(looked_up);
    ruvo::vector<uint32_t> found;
    if (!host || !AppendHostEntry(host, found)) {
        return false;
    }
    list->count = std::min(found.size(), kRuvoNetMaxAddresses);
    std::copy_n(found.begin(), list->count, list->addresses);
    return true;
}

ruvo::strutf8 ruvonet_ipv4_to_text(const void* address) {
    return ToText(AF_INET, address);
}

ruvo::strutf8 ruvonet_ipv6_to_text(const void* address) {
    return ToText(AF_INET6, address);
}

std::optional<in_addr> ruvonet_parse_ipv4(const char* text) {
    return Parse<in_addr>(AF_INET, text);
}

std::optional<in6_addr> ruvonet_parse_ipv6(const char* text) {
    return Parse<in6_addr>(AF_INET6, text);
}

in_addr* ruvonet_text_to_ipv4(const char* text) {
    return CopyToHeap(ruvonet_parse_ipv4(text));
}

in6_addr* ruvonet_text_to_ipv6(const char* text) {
    return CopyToHeap(ruvonet_parse_ipv6(text));
}

uint64_t ruvonet_swap64(uint64_t value) {
    return _byteswap_uint64(value);
}

uint64_t ruvonet_hton64(uint64_t value) {
    return ruvonet_swap64(value);
}

uint64_t ruvonet_ntoh64(uint64_t value) {
    return ruvonet_swap64(value);
}

uint32_t ruvonet_hex_digit(char character) {
    return character == ruvo::tolower_ascii(character) ? std::max(ruvo::hex_digit_value(character), 0) : 0;
}

ruvo::strutf8 ruvonet_nat64_to_ipv4_text(ruvo::strutf8 suffix) {
    ruvo::strutf8 dotted;
    if (suffix.length() == std::strlen("0000:0000")) {
        suffix.tolower();
        const auto octet = [digits = suffix.view()](size_t at) {
            return ruvonet_hex_digit(digits[at]) * 16 + ruvonet_hex_digit(digits[at + 1]);
        };
        dotted.format("%d.%d.%d.%d", octet(0), octet(2), octet(5), octet(7));
    }
    return dotted;
}
