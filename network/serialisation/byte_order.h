#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstdint>

namespace ruvo {

static_assert(std::endian::native == std::endian::little, "the formats store host order as little-endian");

// Converts between host order and network order, either way.
template <std::unsigned_integral Number>
constexpr Number reverse_bytes(Number value) {
    auto bytes = std::bit_cast<std::array<uint8_t, sizeof(Number)>>(value);
    std::ranges::reverse(bytes);
    return std::bit_cast<Number>(bytes);
}

template <std::unsigned_integral Number>
constexpr Number in_order(Number value, bool network) {
    return network ? reverse_bytes(value) : value;
}

}  // namespace ruvo
