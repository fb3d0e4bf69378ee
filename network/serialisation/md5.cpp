#include "network/serialisation/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t kBlockBytes = sizeof(ruvo_md5_context::block);
constexpr uint32_t kBlockWords = kBlockBytes / sizeof(uint32_t);
constexpr uint32_t kBytesBeforeCount = kBlockBytes - sizeof(ruvo_md5_context::bit_count);

// The integer part of 2^32 * |sin(step + 1)|.
constexpr uint32_t kSines[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

struct round_rule {
    uint32_t first_word;
    uint32_t word_stride;
    int rotations[4];
};

constexpr round_rule kRounds[] = {
    {0, 1, {7, 12, 17, 22}},
    {1, 5, {5, 9, 14, 20}},
    {5, 3, {4, 11, 16, 23}},
    {0, 7, {6, 10, 15, 21}},
};

constexpr uint32_t mix(uint32_t round, uint32_t b, uint32_t c, uint32_t d) {
    switch (round) {
        case 0:
            return (b & c) | (~b & d);
        case 1:
            return (b & d) | (c & ~d);
        case 2:
            return b ^ c ^ d;
        default:
            return c ^ (b | ~d);
    }
}

void compress(uint32_t state[4], const uint32_t* words) {
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];
    for (uint32_t step = 0; step < std::size(kSines); ++step) {
        const uint32_t round = step / kBlockWords;
        const round_rule& rule = kRounds[round];
        const uint32_t word = words[(rule.first_word + step * rule.word_stride) % kBlockWords];
        const uint32_t sum = a + mix(round, b, c, d) + word + kSines[step];
        a = d;
        d = c;
        c = b;
        b += std::rotl(sum, rule.rotations[step % 4]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void ruvo_md5_init(ruvo_md5_context& context) {
    context = {{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476}, 0, {}, 0};
}

void ruvo_md5_transform(uint32_t state[4], const uint32_t* words, uint32_t byte_count) {
    for (uint32_t block = 0; block < byte_count / kBlockBytes; ++block) {
        compress(state, words + block * kBlockWords);
    }
}

void ruvo_md5_update(ruvo_md5_context& context, const void* data, uint32_t length) {
    context.bit_count += uint64_t{length} * 8;
    for (uint32_t done = 0; done < length;) {
        const uint32_t count = std::min(length - done, kBlockBytes - context.buffered);
        std::memcpy(reinterpret_cast<uint8_t*>(context.block) + context.buffered,
                    static_cast<const uint8_t*>(data) + done, count);
        done += count;
        context.buffered += count;
        if (context.buffered == kBlockBytes) {
            ruvo_md5_transform(context.state, context.block, kBlockBytes);
            context.buffered = 0;
        }
    }
}

void ruvo_md5_final(uint8_t digest[kMd5DigestBytes], ruvo_md5_context& context) {
    static constexpr uint8_t kPadding[kBlockBytes] = {0x80};
    const uint64_t bit_count = context.bit_count;
    ruvo_md5_update(context, kPadding, 1 + (kBlockBytes + kBytesBeforeCount - 1 - context.buffered) % kBlockBytes);
    ruvo_md5_update(context, &bit_count, sizeof(bit_count));
    std::memcpy(digest, context.state, kMd5DigestBytes);
}

void ruvo_md5(uint8_t digest[kMd5DigestBytes], const void* data, uint32_t length) {
    ruvo_md5_context context;
    ruvo_md5_init(context);
    ruvo_md5_update(context, data, length);
    ruvo_md5_final(digest, context);
}
