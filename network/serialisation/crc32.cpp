#include "network/serialisation/crc32.h"

#include <array>

namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320;

constexpr auto kByteRemainders = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < table.size(); ++byte) {
        uint32_t remainder = byte;
        for (int bit = 0; bit < 8; ++bit) {
            remainder = (remainder >> 1) ^ (remainder & 1 ? kReflectedPolynomial : 0);
        }
        table[byte] = remainder;
    }
    return table;
}();

}  // namespace

uint32_t ruvo_crc32(uint32_t crc, const void* data, int32_t length) {
    const auto* const bytes = static_cast<const uint8_t*>(data);
    uint32_t remainder = ~crc;
    for (int32_t i = 0; bytes && i < length; ++i) {
        remainder = (remainder >> 8) ^ kByteRemainders[(remainder ^ bytes[i]) & 0xFF];
    }
    return ~remainder;
}
