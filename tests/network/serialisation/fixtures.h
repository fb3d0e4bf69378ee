#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "network/serialisation/bi_codec.h"

namespace test {

using Bundle = ruvo::ref_ptr<bi_bundler>;
using Array = ruvo::ref_ptr<bi_array>;

// Bytes from pairs of hexadecimal digits, with any spaces between the pairs.
inline std::string Hex(std::string_view digits) {
    std::string bytes;
    for (size_t i = digits.find_first_not_of(' '); i != digits.npos; i = digits.find_first_not_of(' ', i + 2)) {
        bytes += static_cast<char>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

inline uint32_t Length(std::string_view bytes) {
    return static_cast<uint32_t>(bytes.size());
}

inline Bundle NewBundle() {
    bi_bundler* bundle = nullptr;
    bi_create_bundler(&bundle);
    return Bundle::adopt(bundle);
}

inline Array NewArray() {
    bi_array* array = nullptr;
    bi_create_array(&array);
    return Array::adopt(array);
}

template <typename Container>
std::optional<std::string> Encode(const ruvo::ref_ptr<Container>& container) {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!container->serialize(data, length)) {
        return std::nullopt;
    }
    const ruvo::heap_ptr<uint8_t> owner(data);
    return std::string(data, data + length);
}

template <typename Container>
bool Decode(const ruvo::ref_ptr<Container>& container, std::string_view bytes) {
    return container->deserialize(bytes.data(), Length(bytes));
}

// A bundle with a value of every type: scalars, "s", "b", a bundle with a string, and an array with a number.
inline const std::string kEveryType =
    Hex("01004248 0E000000"
        "3100000000000000 01000000 08000000"
        "3200000000000000 02000000 01000000 02"
        "3300000000000000 03000000 01000000 03"
        "3400000000000000 04000000 01000000 04"
        "3500000000000000 05000000 02000000 05F0"
        "3600000000000000 06000000 02000000 06F0"
        "3700000000000000 07000000 04000000 070000F0"
        "3800000000000000 08000000 04000000 080000F0"
        "3900000000000000 09000000 08000000 09000000000000F0"
        "3130000000000000 0A000000 08000000 0A000000000000F0"
        "3131000000000000 0B000000 01000000 73"
        "3132000000000000 0C000000 01000000 62"
        "3133000000000000 0D000000 1A000000 01004248 01000000 6E616D6500000000 0B000000 02000000 6869"
        "3134000000000000 0E000000 18000000 01004148 01000000 09000000 08000000 0100000000000000");

// Arrays inside one another. Each announces `count` entries, and the innermost is empty.
inline std::string NestedArrays(uint32_t depth, uint32_t count = 1) {
    const auto number = [](uint32_t value) { return std::string(bi_bytes_view(&value, sizeof(value))); };
    const std::string magic = Hex("01004148");
    std::string bytes;
    for (uint32_t inner = depth - 1; inner > 0; --inner) {
        bytes += magic + number(count) + number(bi_t14_array) + number(16 * inner - 8);
    }
    return bytes + magic + number(0);
}

}  // namespace test
