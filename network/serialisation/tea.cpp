#include "network/serialisation/tea.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "network/serialisation/byte_order.h"
#include "network/serialisation/text_encoder.h"
#include "xplatform/common/random.h"

namespace {

template <typename Word, Word kDelta, uint32_t kCycles>
struct tea_rounds {
    static void encrypt(Word* block, const Word* key) {
        Word sum = 0;
        for (uint32_t cycle = 0; cycle < kCycles; ++cycle) {
            sum += kDelta;
            block[0] += mix(block[1], sum, key[0], key[1]);
            block[1] += mix(block[0], sum, key[2], key[3]);
        }
    }

    static void decrypt(Word* block, const Word* key) {
        auto sum = static_cast<Word>(kDelta * kCycles);
        for (uint32_t cycle = 0; cycle < kCycles; ++cycle) {
            block[1] -= mix(block[0], sum, key[2], key[3]);
            block[0] -= mix(block[1], sum, key[0], key[1]);
            sum -= kDelta;
        }
    }

    static Word mix(Word half, Word sum, Word first_key, Word second_key) {
        return static_cast<Word>(((half << 4) + first_key) ^ (half + sum) ^ ((half >> 5) + second_key));
    }
};

using tea32 = tea_rounds<uint32_t, 0x9E3779B9, 16>;
using tea16 = tea_rounds<uint16_t, 0x9E37, 32>;

// Blocks travel as 64-bit numbers in memory order, so that chaining is a plain exclusive or.
uint64_t load_block(const uint8_t* bytes) {
    uint64_t block;
    std::memcpy(&block, bytes, sizeof(block));
    return block;
}

void store_block(uint8_t* bytes, uint64_t block) {
    std::memcpy(bytes, &block, sizeof(block));
}

std::array<uint32_t, 2> swap_words(std::array<uint32_t, 2> words) {
    return {ruvo::reverse_bytes(words[0]), ruvo::reverse_bytes(words[1])};
}

class block_cipher {
public:
    explicit block_cipher(const uint8_t* key) {
        std::memcpy(m_key, key, kTeaKeyBytes);
        std::ranges::transform(m_key, m_key, ruvo::reverse_bytes<uint32_t>);
    }

    uint64_t encrypt(uint64_t block) const { return run(tea32::encrypt, block); }
    uint64_t decrypt(uint64_t block) const { return run(tea32::decrypt, block); }

private:
    uint64_t run(void (*rounds)(uint32_t*, const uint32_t*), uint64_t block) const {
        auto words = swap_words(std::bit_cast<std::array<uint32_t, 2>>(block));
        rounds(words.data(), m_key);
        return std::bit_cast<uint64_t>(swap_words(words));
    }

    uint32_t m_key[4];
};

// Both modes mix the previous ciphertext into the cipher's input. The second also mixes the previous input into its
// output.
enum class chaining { first, second };

class chain {
public:
    chain(chaining mode, const uint8_t* key) : m_cipher(key), m_mode(mode) {}

    uint64_t encrypt(uint64_t plain) {
        const uint64_t input = plain ^ m_previous_ciphertext;
        const uint64_t ciphertext = m_cipher.encrypt(input) ^ m_output_mask;
        remember(input, ciphertext);
        return ciphertext;
    }

    uint64_t decrypt(uint64_t ciphertext) {
        const uint64_t input = m_cipher.decrypt(ciphertext ^ m_output_mask);
        const uint64_t plain = input ^ m_previous_ciphertext;
        remember(input, ciphertext);
        return plain;
    }

private:
    void remember(uint64_t input, uint64_t ciphertext) {
        m_previous_ciphertext = ciphertext;
        m_output_mask = m_mode == chaining::second ? input : 0;
    }

    const block_cipher m_cipher;
    const chaining m_mode;
    uint64_t m_previous_ciphertext = 0;
    uint64_t m_output_mask = 0;
};

// A padded message is a header byte, 0 to 7 bytes of padding, the salt, the plaintext and a trailer of zeros.
constexpr uint32_t kHeaderBytes = 1;
constexpr uint32_t kSaltBytes = 2;
constexpr uint32_t kTrailerBytes = 7;
constexpr uint32_t kOverheadBytes = kHeaderBytes + kSaltBytes + kTrailerBytes;
constexpr uint32_t kPaddingMask = 0x07;
constexpr uint32_t kShortestMessage = 2 * kTeaBlockBytes;

uint8_t random_byte() {
    return static_cast<uint8_t>(ruvo_rand());
}

uint32_t encrypt_message(chain blocks, const void* plaintext, uint32_t length, uint8_t* output) {
    const uint32_t total = ruvo_tea_encrypt_len(length);
    if (total == 0) {
        return 0;
    }
    const uint32_t padding = total - length - kOverheadBytes;
    uint8_t* next = std::generate_n(output, kHeaderBytes + padding + kSaltBytes, random_byte);
    output[0] = static_cast<uint8_t>((output[0] & ~kPaddingMask) | padding);
    next = std::copy_n(static_cast<const uint8_t*>(plaintext), length, next);
    std::fill_n(next, kTrailerBytes, uint8_t{0});
    for (uint32_t offset = 0; offset < total; offset += kTeaBlockBytes) {
        store_block(output + offset, blocks.encrypt(load_block(output + offset)));
    }
    return total;
}

bool decrypt_message(chain blocks, const uint8_t* ciphertext, int32_t length, void* output, uint32_t& output_length) {
    const auto total = static_cast<uint32_t>(length);
    if (length < 0 || total < kShortestMessage || total % kTeaBlockBytes != 0) {
        return false;
    }
    uint8_t block[kTeaBlockBytes];
    store_block(block, blocks.decrypt(load_block(ciphertext)));
    const uint32_t start = kHeaderBytes + (block[0] & kPaddingMask) + kSaltBytes;
    const uint32_t end = total - kTrailerBytes;
    if (start > end || end - start > output_length) {
        return false;
    }
    output_length = end - start;
    for (uint32_t i = kHeaderBytes; i < end; ++i) {
        if (i % kTeaBlockBytes == 0) {
            store_block(block, blocks.decrypt(load_block(ciphertext + i)));
        }
        if (i >= start) {
            static_cast<uint8_t*>(output)[i - start] = block[i % kTeaBlockBytes];
        }
    }
    return std::all_of(std::end(block) - kTrailerBytes, std::end(block), [](uint8_t byte) { return byte == 0; });
}

}  // namespace

void ruvo_tea_encrypt_block(const uint8_t input[kTeaBlockBytes], const uint8_t key[kTeaKeyBytes],
                            uint8_t output[kTeaBlockBytes]) {
    store_block(output, block_cipher(key).encrypt(load_block(input)));
}

void ruvo_tea_decrypt_block(const uint8_t input[kTeaBlockBytes], const uint8_t key[kTeaKeyBytes],
                            uint8_t output[kTeaBlockBytes]) {
    store_block(output, block_cipher(key).decrypt(load_block(input)));
}

uint32_t ruvo_tea_encrypt_len(uint32_t length) {
    const uint64_t total = (uint64_t{length} + kOverheadBytes + kTeaBlockBytes - 1) / kTeaBlockBytes * kTeaBlockBytes;
    return total <= UINT32_MAX ? static_cast<uint32_t>(total) : 0;
}

void ruvo_tea_encrypt(const void* plaintext, uint32_t length, const uint8_t key[kTeaKeyBytes], uint8_t* output,
                      uint32_t& output_length) {
    output_length = encrypt_message({chaining::first, key}, plaintext, length, output);
}

void ruvo_tea_encrypt2(const void* plaintext, uint32_t length, const uint8_t key[kTeaKeyBytes], uint8_t* output,
                       uint32_t& output_length) {
    output_length = encrypt_message({chaining::second, key}, plaintext, length, output);
}

bool ruvo_tea_decrypt(const uint8_t* ciphertext, int32_t length, const uint8_t key[kTeaKeyBytes], void* output,
                      uint32_t& output_length) {
    return decrypt_message({chaining::first, key}, ciphertext, length, output, output_length);
}

bool ruvo_tea_decrypt2(const uint8_t* ciphertext, int32_t length, const uint8_t key[kTeaKeyBytes], void* output,
                       uint32_t& output_length) {
    return decrypt_message({chaining::second, key}, ciphertext, length, output, output_length);
}

void ruvo_tea16_encrypt(uint16_t block[2], const uint16_t key[4]) {
    tea16::encrypt(block, key);
}

void ruvo_tea16_decrypt(uint16_t block[2], const uint16_t key[4]) {
    tea16::decrypt(block, key);
}

int ruvo_tea_encode_u32(const uint8_t key[kTeaKeyBytes], uint32_t value, ruvo::stream& output) {
    uint8_t ciphertext[kShortestMessage];
    char letters[ruvo_text_encode_room(kShortestMessage)];
    uint32_t length = 0;
    uint32_t count = 0;
    ruvo_tea_encrypt2(&value, sizeof(value), key, ciphertext, length);
    ruvo_text_encode(ciphertext, length, letters, count);
    output.assign(letters, count);
    return 0;
}
