#include <gmock/gmock.h>

#include "network/serialisation/crc32.h"
#include "network/serialisation/md5.h"
#include "network/serialisation/tea.h"
#include "network/serialisation/text_encoder.h"
#include "tests/network/serialisation/fixtures.h"
#include "tests/support/guard_page.h"

namespace {

using test::Hex;
using test::Length;

constexpr uint8_t kKey[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

uint8_t* Bytes(std::string& text) {
    return reinterpret_cast<uint8_t*>(text.data());
}

struct ChainedMode {
    std::string Encrypt(const std::string& plaintext) const {
        const test::GuardedBuffer output(ruvo_tea_encrypt_len(Length(plaintext)));
        uint32_t length = 99;
        encrypt(plaintext.data(), Length(plaintext), kKey, output.data(), length);
        return {output.data(), output.data() + length};
    }

    std::optional<std::string> Decrypt(std::string ciphertext, uint32_t room) const {
        const test::GuardedBuffer output(room);
        if (!decrypt(Bytes(ciphertext), Length(ciphertext), kKey, output.data(), room)) {
            return std::nullopt;
        }
        return std::string(output.data(), output.data() + room);
    }

    decltype(&ruvo_tea_encrypt) encrypt;
    decltype(&ruvo_tea_decrypt) decrypt;
    const char* known_ciphertext;
};

constexpr ChainedMode kModes[] = {
    {ruvo_tea_encrypt, ruvo_tea_decrypt, "492f422407b0cdb3 3cc8ae2eaf0d944f 95b927630f86bbee"},
    {ruvo_tea_encrypt2, ruvo_tea_decrypt2, "492f422407b0cdb3 96b8de5ddc6efc2e d50d31467e3e58e9"},
};

TEST(Md5, GivesTheDigestsOfRfc1321HoweverTheMessageIsSplit) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Around the lengths at which the padding needs another block.
        {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},
        {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
        {std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
    };
    for (const auto& [message, expected] : cases) {
        std::string digest(kMd5DigestBytes, '\0');
        ruvo_md5(Bytes(digest), message.data(), Length(message));
        EXPECT_EQ(digest, Hex(expected)) << message;
        for (uint32_t split = 0; split < message.size(); ++split) {
            ruvo_md5_context context;
            ruvo_md5_init(context);
            ruvo_md5_update(context, message.data(), split);
            ruvo_md5_update(context, message.data() + split, Length(message) - split);
            ruvo_md5_final(Bytes(digest), context);
            ASSERT_EQ(digest, Hex(expected)) << message << " at " << split;
        }
    }
}

TEST(Md5, TransformTakesWholeBlocksOnly) {
    const uint32_t words[48] = {1, 2, 3};
    ruvo_md5_context direct;
    ruvo_md5_init(direct);
    ruvo_md5_context buffered = direct;
    ruvo_md5_transform(direct.state, words, 191);
    ruvo_md5_update(buffered, words, 128);
    EXPECT_THAT(direct.state, testing::ElementsAreArray(buffered.state));
}

TEST(Crc32, GivesTheCheckValueAlsoInPieces) {
    EXPECT_EQ(ruvo_crc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(ruvo_crc32(ruvo_crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
    EXPECT_EQ(ruvo_crc32(ruvo_crc32(7, nullptr, 1), "x", -1), 7u);
}

TEST(Tea, BlocksMatchKnownAnswers) {
    std::string block = "01234567";
    ruvo_tea_encrypt_block(Bytes(block), kKey, Bytes(block));
    EXPECT_EQ(block, Hex("580aa88c62a54800"));
    ruvo_tea_decrypt_block(Bytes(block), kKey, Bytes(block));
    EXPECT_EQ(block, "01234567");

    uint16_t words[] = {0x1234, 0xABCD};
    const uint16_t key[] = {1, 2, 0xFFFE, 0x8000};
    ruvo_tea16_encrypt(words, key);
    EXPECT_THAT(words, testing::ElementsAre(0x54AD, 0xB1C1));
    ruvo_tea16_decrypt(words, key);
    EXPECT_THAT(words, testing::ElementsAre(0x1234, 0xABCD));
}

TEST(Tea, ChainedModesRoundTripEveryPaddingWithFreshRandomBytes) {
    for (const ChainedMode& mode : kModes) {
        EXPECT_EQ(mode.Decrypt(Hex(mode.known_ciphertext), 100), "chained text");
        for (std::string plaintext; plaintext.size() < 23; plaintext += static_cast<char>(0xF0 - plaintext.size())) {
            const std::string ciphertext = mode.Encrypt(plaintext);
            EXPECT_EQ(ciphertext.size(), plaintext.size() < 7 ? 16u : plaintext.size() < 15 ? 24u : 32u);
            EXPECT_EQ(mode.Decrypt(ciphertext, Length(plaintext)), plaintext);
        }
        EXPECT_NE(mode.Encrypt(""), mode.Encrypt(""));
    }
}

TEST(Tea, ChainedModesRefuseBadLengthsAndDamage) {
    std::string too_much_padding = Hex("0700000000000000 0000000000000000");
    ruvo_tea_encrypt_block(Bytes(too_much_padding), kKey, Bytes(too_much_padding));
    for (const ChainedMode& mode : kModes) {
        std::string ciphertext = Hex(mode.known_ciphertext);
        EXPECT_FALSE(mode.Decrypt(ciphertext, 11) || mode.Decrypt(ciphertext.substr(0, 8), 100) ||
                     mode.Decrypt(ciphertext.substr(0, 20), 100) || mode.Decrypt(too_much_padding, 100));
        uint32_t room = UINT32_MAX;
        EXPECT_FALSE(mode.decrypt(Bytes(ciphertext), -16, kKey, nullptr, room));
        ciphertext.back() ^= 1;
        EXPECT_FALSE(mode.Decrypt(ciphertext, 100));
    }
}

TEST(Tea, APlaintextTooLongForAThirtyTwoBitCiphertextLengthHasNoneAndIsRefused) {
    EXPECT_EQ(ruvo_tea_encrypt_len(0xFFFFFFEE), 0xFFFFFFF8u) << "the longest that has a length";
    for (const uint32_t length : {0xFFFFFFEFu, 0xFFFFFFF8u, UINT32_MAX}) {
        EXPECT_EQ(ruvo_tea_encrypt_len(length), 0u) << length;
    }
    // The plaintext is never read and the output never written, as the guard pages would tell.
    const test::GuardedBuffer plaintext(0);
    const test::GuardedBuffer output(0);
    for (const ChainedMode& mode : kModes) {
        uint32_t written = 99;
        mode.encrypt(plaintext.data(), 0xFFFFFFF0, kKey, output.data(), written);
        EXPECT_EQ(written, 0u);
    }
}

TEST(TextEncoder, WritesLettersAndDigitsOnly) {
    const std::pair<std::string_view, std::string_view> cases[] = {{"", ""},
                                                                   {"a", "YQ"},
                                                                   {"ab", "YWI"},
                                                                   {"abc", "YWJj"},
                                                                   {"hi?", "aGkic"},
                                                                   {"\xFB\xFF", "ibic8"},
                                                                   {"\x8A\x28\xA2\x8A\x28\xA2", "iaiaiaiaiaiaiaia"}};
    for (const auto& [bytes, expected] : cases) {
        const test::GuardedBuffer letters(ruvo_text_encode_room(bytes.size()));
        uint32_t count = 99;
        EXPECT_EQ(ruvo_text_encode(bytes.data(), Length(bytes), reinterpret_cast<char*>(letters.data()), count), 0);
        EXPECT_EQ(bi_bytes_view(letters.data(), count), expected);
    }
}

std::string DecodeLetters(std::string_view letters) {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr size_t kEscaped[] = {34, 62, 63};
    ruvo::stream bits;
    uint32_t count = 0;
    for (size_t i = 0; i < letters.size(); ++i) {
        const size_t value = letters[i] == 'i' ? kEscaped[letters[++i] - 'a'] : kAlphabet.find(letters[i]);
        for (int bit = 5; bit >= 0; --bit) {
            bits.setbit(count++, value >> bit & 1);
        }
    }
    return {bits.data(), bits.data_at(count / 8)};
}

TEST(Tea, AnEncodedValueDecryptsInTheSecondMode) {
    ruvo::stream letters("old");
    EXPECT_EQ(ruvo_tea_encode_u32(kKey, 0x64636261, letters), 0);
    EXPECT_EQ(kModes[1].Decrypt(DecodeLetters(bi_bytes_view(letters.data(), letters.length())), 4), "abcd");
}

}  // namespace
