#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "network/serialisation/bi_holder_functions.h"
#include "network/serialisation/bi_pack.h"
#include "network/serialisation/bi_text_codecs.h"
#include "network/serialisation/tea.h"
#include "tests/network/serialisation/fixtures.h"
#include "tests/network/serialisation/heap_watch.h"
#include "tests/support/guard_page.h"

namespace {

using namespace test;

constexpr uint8_t kKey[kTeaKeyBytes] = {1, 2, 3};

struct Decoder {
    const char* name;
    std::string valid_input;
    std::function<bool(std::string_view)> decode;
};

// Whatever decodes must encode again.
template <typename Container>
bool Recode(const ruvo::ref_ptr<Container>& container, std::string_view input) {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    const bool recoded = container && Decode(container, input) && container->serialize(data, length);
    std::free(data);
    return recoded;
}

// Goes on after a failure, so that every pop meets every kind of input.
bool Unpack(std::string_view input) {
    CBIPack pack;
    tag_bi_str text;
    tag_bi_buf bytes;
    tag_bi_stru16 wide;
    ruvo::strutf16 converted;
    bi_buffer blob;
    uint8_t count = 0;
    uint16_t tag = 0;
    uint32_t length = 0;
    uint64_t number = 0;
    const uint8_t* pointer = nullptr;
    char copy[UINT8_MAX];
    const bool results[] = {
        pack.set_unpack_source(input.data(), Length(input), true),
        pack.pop_str16(text, false) && pack.pop_bytes16(bytes, true),
        pack.pop_wstr16(wide, true),
        pack.pop_blob(blob, bi_prefix::u32, true),
        pack.pop_tagged_blob(count, blob, bi_prefix::u8, false) &&
            pack.pop_tagged_blob(count, blob, bi_prefix::u8, true),
        pack.pop_tagged_blob_pointer(tag, &pointer, length, bi_prefix::u32, true) &&
            bi_assign_bytes(bytes, pointer, length),
        pack.pop_u32(length, true) && pack.pop_text(converted, static_cast<int32_t>(length), false, true),
        pack.pop_u8(count, true) && pack.pop_bytes(copy, count, true),
        pack.skip(static_cast<int32_t>(pack.find_byte(0xFF))) && pack.pop_u64(number, true, true),
    };
    return std::ranges::all_of(results, std::identity());
}

template <typename Input, typename Output>
auto TextDecoder(bool (*decode)(const Input&, Output&)) {
    return [decode](std::string_view input) {
        Input text;
        Output output;
        if constexpr (std::is_same_v<Input, tag_bi_str>) {
            bi_set_text(text, input.data(), Length(input));
        } else {
            bi_utf8_to_wtext(input.data(), Length(input), text);
        }
        return decode(text, output);
    };
}

Decoder CipherDecoder(const char* name, decltype(&ruvo_tea_encrypt) encrypt, decltype(&ruvo_tea_decrypt) decrypt) {
    constexpr std::string_view kPlaintext = "a few blocks of plain text";
    std::string ciphertext(ruvo_tea_encrypt_len(Length(kPlaintext)), '\0');
    uint32_t length = 0;
    encrypt(kPlaintext.data(), Length(kPlaintext), kKey, reinterpret_cast<uint8_t*>(ciphertext.data()), length);
    return {name, ciphertext, [=](std::string_view input) {
                uint32_t room = Length(kPlaintext);
                const GuardedBuffer output(room);
                return decrypt(reinterpret_cast<const uint8_t*>(input.data()), Length(input), kKey, output.data(),
                               room);
            }};
}

std::vector<Decoder> Decoders() {
    return {
        {"bundle", kEveryType, [](std::string_view input) { return Recode(NewBundle(), input); }},
        {"array", Hex("01004148 02000000 0E000000 00000000") + NestedArrays(4) + Hex("0D000000 00000000") + kEveryType,
         [](std::string_view input) { return Recode(NewArray(), input); }},
        {"packer",
         Hex("0001 61  0002 C3A9  00000001 62  07 01 63  0008 00000001 64  00000003 65D6D0  01 66  00 "
             "FF01020304050607"),
         Unpack},
        {"hex", "00aB9f", TextDecoder(bi_hex_decode)},
        {"identifier", "X5977LR63LSX2KC(VSB6H1Z", TextDecoder(bi_text_to_id)},
        {"expand", "X5977LR63LSX2KC(VSB6H1Z1234", TextDecoder(bi_compact_expand)},
        {"shrink", "{11223344-5566-7788-9900-AABBCCDDEEFF}01234", TextDecoder(bi_compact_shrink)},
        CipherDecoder("first cipher", ruvo_tea_encrypt, ruvo_tea_decrypt),
        CipherDecoder("second cipher", ruvo_tea_encrypt2, ruvo_tea_decrypt2),
    };
}

std::string Damaged(std::string bytes, std::mt19937& random) {
    constexpr uint32_t kNumbers[] = {0,          1,          13,         14,         0xFFFF,    0x00FFFF00,
                                     0x20000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF8, 0xFFFFFFFF};
    for (uint32_t edits = 1 + random() % 3; edits > 0 && !bytes.empty(); --edits) {
        const size_t at = random() % bytes.size();
        const size_t span = 1 + random() % 16;
        switch (random() % 4) {
            case 0:
                bytes[at] = static_cast<char>(random());
                break;
            case 1:
                bytes.replace(at, 4, bi_bytes_view(&kNumbers[random() % std::size(kNumbers)], 4));
                break;
            case 2:
                bytes.erase(at, span);
                break;
            default:
                bytes.insert(random() % bytes.size(), bytes.substr(at, span));
        }
    }
    return bytes;
}

testing::AssertionResult DecodesSafely(const Decoder& decoder, const std::string& bytes) {
    const GuardedBuffer input(bytes.data(), bytes.size());
    const HeapUse use = WatchHeap([&] { decoder.decode(bi_bytes_view(input.data(), Length(bytes))); });
    if (use.leaked_bytes == 0 && use.peak_bytes <= 256 + 8 * std::ssize(bytes)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << decoder.name << " took " << use.peak_bytes << " bytes and leaked "
                                       << use.leaked_bytes << " on " << testing::PrintToString(bytes.substr(0, 500));
}

TEST(Robustness, CutAndDamagedInputNeverCrashesLeaksOrInflates) {
    std::mt19937 random(1);
    for (const Decoder& decoder : Decoders()) {
        ASSERT_TRUE(decoder.decode(decoder.valid_input)) << decoder.name;
        for (size_t length = 0; length <= decoder.valid_input.size(); ++length) {
            ASSERT_TRUE(DecodesSafely(decoder, decoder.valid_input.substr(0, length)));
        }
        for (int round = 0; round < 5000; ++round) {
            ASSERT_TRUE(DecodesSafely(decoder, Damaged(decoder.valid_input, random)));
        }
    }
}

TEST(Robustness, NestedCountsCannotEachClaimTheWholeInput) {
    const Decoder array = {"array", "", [](std::string_view input) { return Decode(NewArray(), input); }};
    EXPECT_TRUE(DecodesSafely(array, NestedArrays(200, 10000) + std::string(80000, '\0')));
}

TEST(Robustness, ATreeOfAnyDepthIsFreedWithoutOverflowingTheStack) {
    // Far deeper than a decoder accepts. Each level is a bundle that keeps an array, by a nested or a plain object
    // reference, and the array keeps the next level's bundle.
    constexpr int kDepth = 200000;
    const HeapUse use = WatchHeap([] {
        const Bundle root = NewBundle();
        Bundle bundle = root;
        for (int level = 0; level < kDepth; ++level) {
            const Array array = NewArray();
            const Bundle next = NewBundle();
            ASSERT_TRUE(level % 3 == 0 ? bundle->set_t1_object("next", array.get())
                                       : bundle->set_t14_array("next", array.get()));
            ASSERT_TRUE(array->insert_t13_bundler(bi_array::kEnd, next.get()));
            bundle = next;
        }
    });
    EXPECT_EQ(use.leaked_bytes, 0);
}

// An object of the host's that keeps a tree of its own.
class TreeKeeper : public bi_object {
public:
    explicit TreeKeeper(Bundle tree) : m_tree(std::move(tree)) {}

private:
    const Bundle m_tree;
};

TEST(Robustness, AChainOfObjectsThatEachKeepATreeIsFreedWithoutOverflowingTheStack) {
    // Each level is a bundle that keeps an object of the host's, which keeps the next level's bundle.
    constexpr int kDepth = 200000;
    const HeapUse use = WatchHeap([] {
        Bundle bundle = NewBundle();
        for (int level = 0; level < kDepth; ++level) {
            const auto keeper = ruvo::ref_ptr<bi_object>::adopt(new TreeKeeper(bundle));
            bundle = NewBundle();
            ASSERT_TRUE(bundle->set_t1_object("next", keeper.get()));
        }
    });
    EXPECT_EQ(use.leaked_bytes, 0);
}

// Builds and lets go of a bundle of 4 KiB a thousand times, one after the other, when it goes.
class BusyDestructor : public bi_object {
public:
    ~BusyDestructor() override {
        const std::string bytes(4096, 'x');
        for (int round = 0; round < 1000; ++round) {
            const Bundle bundle = NewBundle();
            EXPECT_TRUE(bundle->set_t12_buffer("bytes", reinterpret_cast<const uint8_t*>(bytes.data()), Length(bytes)));
        }
    }
};

TEST(Robustness, WhatADestructorLetsGoDuringAFreeIsFreedAtOnce) {
    // The object is kept by the tree's root or by an array in it.
    const std::function<bool(const Bundle&, bi_object*)> keepers[] = {
        [](const Bundle& root, bi_object* object) { return root->set_t1_object("object", object); },
        [](const Bundle& root, bi_object* object) {
            const Array array = NewArray();
            return root->set_t14_array("array", array.get()) && array->insert_t1_object(bi_array::kEnd, object);
        },
    };
    for (const auto& keep : keepers) {
        const HeapUse use = WatchHeap([&] {
            const Bundle root = NewBundle();
            const auto object = ruvo::ref_ptr<bi_object>::adopt(new BusyDestructor);
            ASSERT_TRUE(keep(root, object.get()));
        });
        EXPECT_LT(use.peak_bytes, 64 * 1024);
        EXPECT_EQ(use.leaked_bytes, 0);
    }
}

TEST(Robustness, EveryFailedAllocationIsReportedAndLeaksNothing) {
    const auto build = [] {
        const Bundle bundle = NewBundle();
        CBIPack pack;
        bi_buffer buffer;
        tag_bi_stru16 digits;
        tag_bi_buf bytes;
        return Recode(bundle, kEveryType) && bundle->set_t12_buffer("more", "ab", 2) &&
               bundle->get_t12_buffer_copy("more", bytes) && pack.push_bytes(bytes) &&
               pack.copy_packed_to_buffer(buffer) && buffer.append("c", 1) &&
               bi_hex_encode(buffer.data(), buffer.length(), digits) && CBIPack().set_unpack_source(buffer, false);
    };
    bool built = false;
    const int allocations = WatchHeap([&] { built = build(); }).allocations;
    ASSERT_TRUE(built);
    ASSERT_GT(allocations, 20);
    // The runtime sets up its exception state, which operator new needs in order to fail, once and for good.
    WatchHeap(build, 1);
    for (int failing = 1; failing <= allocations; ++failing) {
        EXPECT_EQ(WatchHeap([&] { built = build(); }, failing).leaked_bytes, 0) << failing;
        EXPECT_FALSE(built) << failing;
    }
}

}  // namespace
