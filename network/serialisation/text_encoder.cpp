#include "network/serialisation/text_encoder.h"

#include <span>
#include <string_view>

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*_";
constexpr uint32_t kBitsPerValue = 6;
constexpr char kEscape = 'i';
// In the order of the letters 'a', 'b' and 'c' that stand for them after the escape.
constexpr std::string_view kEscaped = "i*_";

}  // namespace

void ruvo_text_encode_value(char*& output, uint32_t value, uint32_t& count) {
    char letter = kAlphabet[value % kAlphabet.size()];
    if (const size_t escaped = kEscaped.find(letter); escaped != kEscaped.npos) {
        *output++ = kEscape;
        ++count;
        letter = static_cast<char>('a' + escaped);
    }
    *output++ = letter;
    ++count;
}

int ruvo_text_encode(const void* data, uint32_t length, char* output, uint32_t& count) {
    count = 0;
    uint32_t bits = 0;
    uint32_t pending = 0;
    for (const uint8_t byte : std::span(static_cast<const uint8_t*>(data), length)) {
        bits = bits << 8 | byte;
        for (pending += 8; pending >= kBitsPerValue; pending -= kBitsPerValue) {
            ruvo_text_encode_value(output, (bits >> (pending - kBitsPerValue)) % kAlphabet.size(), count);
        }
    }
    if (pending != 0) {
        ruvo_text_encode_value(output, (bits << (kBitsPerValue - pending)) % kAlphabet.size(), count);
    }
    return 0;
}
