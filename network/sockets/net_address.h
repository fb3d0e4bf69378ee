#pragma once

// Winsock start-up, address lookup and address texts. Numeric IPv4 addresses are in network byte order. Any thread may
// call these functions; a name lookup blocks. `looked_up`, which may be null, is set where stated and never cleared.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <optional>
#include <span>

#include "xplatform/common/strutf8.h"
#include "xplatform/common/vector.h"

inline constexpr uint32_t kRuvoNetMaxAddresses = 10;

// Room for the text of any address, with its terminator.
inline constexpr uint32_t kRuvoNetAddressTextSize = 65;

struct ruvonet_address_list {
    struct entry {
        ruvo::strutf8 text;
        uint32_t family = 0;  // AF_INET or AF_INET6.
    };

    uint32_t count = 0;
    entry entries[kRuvoNetMaxAddresses];
};

struct ruvonet_ipv4_list {
    uint32_t count = 0;
    uint32_t addresses[kRuvoNetMaxAddresses] = {};
};

// Must have run before any other use of the network. Winsock then stays started until the process ends.
void ruvonet_startup();

// The address that ruvonet_get_local_ipv4 picks when the machine has it; 0 for none.
void ruvonet_set_preferred_ipv4(uint32_t address);
uint32_t ruvonet_get_preferred_ipv4();

// Appends the machine's addresses, except those in 0.x.x.x and 127.x.x.x. False for null or without a host name.
bool ruvonet_get_local_ipv4_list(ruvo::vector<ruvo::strutf8>* addresses);

// ruvonet_choose_ipv4 among the machine's addresses.
uint32_t ruvonet_get_local_ipv4();

// Of the candidates outside 0.x.x.x, 127.x.x.x and 169.x.x.x, the preferred or else the first one. When there is no
// such candidate, the first of all; 0 when there is none at all.
uint32_t ruvonet_choose_ipv4(std::span<const uint32_t> candidates, uint32_t preferred);

// Whether the address stands for many hosts: multicast, 255.255.255.255, or the broadcast address of a local network.
bool ruvonet_is_group_ipv4(uint32_t address);

// The host's first IPv4 address, or 0.
uint32_t ruvonet_resolve_ipv4(const char* host);

// The same, but a numeric text needs no lookup. Always sets `looked_up`.
uint32_t ruvonet_gethostbyname(const char* host, bool* looked_up);

// The host's distinct addresses, as many as fit. Both set `looked_up` unless the host is a numeric text.
bool ruvonet_getaddrinfo(const char* host, ruvonet_address_list* list, bool* looked_up);
bool ruvonet_gethostbyname_list(const char* host, ruvonet_ipv4_list* list, bool* looked_up);

// Empty on failure.
ruvo::strutf8 ruvonet_ipv4_to_text(const void* address);
ruvo::strutf8 ruvonet_ipv6_to_text(const void* address);

// Nothing for null and for a text that is no address of that family.
std::optional<in_addr> ruvonet_parse_ipv4(const char* text);
std::optional<in6_addr> ruvonet_parse_ipv6(const char* text);

// The same in a new block that the caller releases with free(), or null.
in_addr* ruvonet_text_to_ipv4(const char* text);
in6_addr* ruvonet_text_to_ipv6(const char* text);

// All three reverse the bytes.
uint64_t ruvonet_swap64(uint64_t value);
uint64_t ruvonet_hton64(uint64_t value);
uint64_t ruvonet_ntoh64(uint64_t value);

// The value of a lower-case hexadecimal digit; 0 for every other character.
uint32_t ruvonet_hex_digit(char character);

// Turns the last two groups of a NAT64 address, written with all eight digits ("c0a8:0101"), into dotted text. Any
// other length gives the empty text.
ruvo::strutf8 ruvonet_nat64_to_ipv4_text(ruvo::strutf8 suffix);
