#include "network/serialisation/bi_pack.h"

#include <gtest/gtest.h>

#include "network/serialisation/sequence_manager.h"
#include "tests/network/serialisation/fixtures.h"

namespace {

using test::Hex;
using test::Length;

bi_buffer BufferOf(std::string_view bytes) {
    bi_buffer buffer;
    buffer.append(bytes.data(), Length(bytes));
    return buffer;
}

class BiPack : public testing::Test {
protected:
    // What was pushed since the last call.
    std::string Take() {
        tag_bi_buf packed;
        pack.detach_to_holder(packed);
        return std::string(packed.view());
    }

    void Unpack(std::string_view digits, bool borrow = true) {
        source = Hex(digits);
        ASSERT_TRUE(pack.set_unpack_source(source.data(), Length(source), borrow));
    }

    CBIPack pack;
    std::string source;
    bi_buffer blob = BufferOf("ab");
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    const uint8_t* pointer = nullptr;
};

TEST_F(BiPack, WritesEachFieldByteForByte) {
    EXPECT_TRUE(pack.push_u8(1) && pack.push_u16(0x1234, true) && pack.push_u16(0x1234, false) &&
                pack.push_u32(0x12345678, true) && pack.push_u32(0x12345678, false) && pack.push_u64(0x0102));
    EXPECT_EQ(Take(), Hex("01 1234 3412 12345678 78563412 0201000000000000"));
    EXPECT_TRUE(pack.push_bytes(blob) && pack.push_bytes(tag_bi_buf("c", 1)) && pack.push_bytes("de", 2) &&
                pack.push_bytes(nullptr, 0) && pack.push_str("f") && pack.push_str_term("g", ';'));
    EXPECT_EQ(Take(), "abcdefg;");
    EXPECT_TRUE(pack.push_bytes8(blob) && pack.push_bytes16(blob) && pack.push_bytes32(blob));
    EXPECT_EQ(Take(), Hex("02 6162  0002 6162  00000002 6162"));
    EXPECT_TRUE(pack.push_str8("a") && pack.push_str16("a", true) && pack.push_str16(nullptr, true) &&
                pack.push_str16("a", false) && pack.push_str32("a", true) && pack.push_str32("a", false) &&
                pack.push_wstr16(tag_bi_stru16(L"a\x20AC"), true));
    EXPECT_EQ(Take(), Hex("01 61  0001 61  0000  0100 61  00000001 61  01000000 61  0004 6100 AC20"));
    EXPECT_TRUE(pack.push_tagged_blob<uint8_t>(7, blob, bi_prefix::u16) &&
                pack.push_tagged_blob<uint16_t>(7, blob, bi_prefix::u8) &&
                pack.push_tagged_blob<uint32_t>(7, blob, bi_prefix{9}));
    EXPECT_EQ(Take(), Hex("07 0002 6162  0007 02 6162  00000007 6162"));
}

TEST_F(BiPack, DataTooLongForItsPrefixWritesNothing) {
    const std::string over8(256, 'x');
    const std::string over16(65536, 'x');
    EXPECT_FALSE(pack.push_str8(over8.c_str()) || pack.push_bytes8(BufferOf(over8)) ||
                 pack.push_str16(over16.c_str(), true) || pack.push_bytes16(BufferOf(over16)) ||
                 pack.push_wstr16(tag_bi_stru16(over16.c_str(), 32768), true) ||
                 pack.push_tagged_blob<uint32_t>(1, BufferOf(over8), bi_prefix::u8));
    EXPECT_FALSE(pack.push_bytes(nullptr, 1) || pack.push_bytes("", 0x40000000));
    EXPECT_EQ(pack.packed_size(), 0u);
    EXPECT_TRUE(pack.push_str8(over8.c_str() + 1) && pack.push_str16(over16.c_str() + 1, true));
    EXPECT_EQ(pack.packed_size(), 256u + 65537u);
}

TEST_F(BiPack, GrowsByDoublingOrByWholeSteps) {
    const std::string bytes(3000, 'x');
    for (const auto& [count, capacity] : {std::pair{1u, 512u}, {511, 512}, {1, 1024}, {2047, 3072}}) {
        EXPECT_TRUE(pack.push_bytes(bytes.data(), count));
        EXPECT_EQ(pack.write_capacity(), capacity);
    }
    EXPECT_EQ(Take(), bytes.substr(0, 2560));
    pack.set_grow_step(0);
    pack.push_u8(0);
    EXPECT_EQ(pack.write_capacity(), 2u);
    pack.reset();
    pack.push_u8(0);
    EXPECT_EQ(pack.write_capacity(), 512u);
}

TEST_F(BiPack, TheFirstOperationDecidesTheMode) {
    EXPECT_FALSE(pack.copy_packed_to_buffer(blob) || pack.can_read(1));
    EXPECT_EQ(pack.get_mode(), CBIPack::mode::undecided);
    EXPECT_FALSE(pack.pop_u8(u8, true));
    EXPECT_FALSE(pack.push_u8(1) || pack.push_str8("") || pack.set_mode(CBIPack::mode::packing));
    Unpack("01");
    pack.reset();
    EXPECT_EQ(pack.remaining(), 0u);
    EXPECT_TRUE(pack.push_u8(1));
    EXPECT_FALSE(pack.skip(0) || pack.set_unpack_source(blob, true) || pack.pop_blob(blob, bi_prefix::none, true) ||
                 pack.copy_unpack_source(&u8, u32));
}

TEST_F(BiPack, HandsThePacketOutAndPatchesIt) {
    char memory[] = "....";
    u32 = 9;
    EXPECT_FALSE(pack.copy_packed(memory, u32) || u32 != 0 || pack.detach_to_buffer(blob));
    pack.push_str("xyz");
    EXPECT_TRUE(pack.copy_packed(memory, u32) && u32 == 3 && pack.copy_packed_to_buffer(blob));
    EXPECT_STREQ(memory, "xyz.");
    EXPECT_EQ(blob.view(), "xyz");
    pack.push_str("!");
    EXPECT_TRUE(pack.detach_to_buffer(blob) && pack.packed_size() == 0);

    tag_bi_buf packet = blob.to_tag_bi_buf();
    EXPECT_TRUE(CBIPack::set_u16_at(packet, 0x6162, 0, true) && CBIPack::set_u16_at(packet, 0x6162, 2, false));
    EXPECT_FALSE(CBIPack::set_u16_at(packet, 0, 3, true) || CBIPack::set_u16_at(packet, 0, 0xFFFFFFFF, true));
    EXPECT_EQ(packet.view(), "abba");
}

TEST_F(BiPack, ReadsNumbersInEitherOrder) {
    Unpack("0102030405060708 090A0B0C 0D0E0F10 11", false);
    EXPECT_TRUE(pack.pop_u8(u8, false) && pack.pop_u16(u16, false) && pack.pop_u64(u64, false));
    EXPECT_EQ(std::tuple(u8, u16, u64), std::tuple(1, 0x0201, 0x0807060504030201u));
    EXPECT_TRUE(pack.pop_u16(u16, true, false) && pack.pop_u64(u64, true, true) && pack.pop_u32(u32, true));
    EXPECT_EQ(std::tuple(u16, u64, u32), std::tuple(0x0102, 0x0102030405060708u, 0x090A0B0Cu));
    EXPECT_TRUE(pack.pop_u32(u32) && u32 == 0x100F0E0D);
    EXPECT_FALSE(pack.pop_u16(u16, true));
    EXPECT_EQ(pack.remaining(), 1u);
}

TEST_F(BiPack, SkipsAndSearchesOnlyWhatRemains) {
    Unpack("F0 0000 00000000 01 02 F0");
    EXPECT_TRUE(pack.skip_u8() && pack.skip_u16() && pack.skip_u32() && pack.can_read(3));
    EXPECT_FALSE(pack.skip(-1) || pack.skip(4) || pack.can_read(0xFFFFFFFF) || pack.pop_bytes(&u32, -1, true) ||
                 pack.pop_bytes(nullptr, 1, true));
    EXPECT_EQ(pack.find_byte(0xF0), 2u);
    EXPECT_EQ(pack.find_byte(0), 3u);
    EXPECT_TRUE(pack.pop_bytes(&u32, 3, true) && u32 == 0xF00201);
    EXPECT_EQ(pack.find_byte(0), 0xFFFFFFFFu);
    char whole[10];
    EXPECT_TRUE(pack.copy_unpack_source(whole, u32));
    EXPECT_EQ(std::string(whole, u32), source);
}

TEST_F(BiPack, PrefixedFieldsCanBePeekedAndFailEmpty) {
    Unpack("0002 C3A9  0000  0005 61");
    tag_bi_str text;
    tag_bi_buf bytes;
    tag_bi_stru16 wide;
    EXPECT_TRUE(pack.pop_str16(text, false) && pack.pop_bytes16(bytes, false) && pack.pop_wstr16(wide, true));
    EXPECT_STREQ(text.data(), "\xC3\xA9");
    EXPECT_EQ(bytes.view(), "\xC3\xA9");
    EXPECT_STREQ(wide.data(), L"\xE9");
    EXPECT_TRUE(pack.pop_wstr16(wide, true) && wide.empty());
    EXPECT_TRUE(!pack.pop_str16(text, false) && text.empty() && pack.remaining() == 3);
    EXPECT_TRUE(!pack.pop_bytes16(bytes, true) && bytes.empty() && pack.remaining() == 1);
}

TEST_F(BiPack, SomePopsNeedABorrowedSource) {
    for (const bool borrow : {false, true}) {
        Unpack("0002 D6D0", borrow);
        tag_bi_stru16 holder;
        ruvo::strutf16 text;
        EXPECT_EQ(pack.pop_wstr16(holder, false), borrow);
        EXPECT_EQ(pack.pop_bytes_borrowed(&u16, 2, 0, false), borrow);
        u32 = 1;
        EXPECT_EQ(pack.pop_tagged_blob_pointer(u8, &pointer, u32, bi_prefix::none, false), borrow);
        pack.skip_u16();
        EXPECT_EQ(pack.pop_pointer(&pointer, 2, false), borrow);
        EXPECT_EQ(pack.pop_text(text, 2, false, false), borrow);
        EXPECT_STREQ(text.c_str(), borrow ? L"\x4E2D" : L"");
    }
    EXPECT_EQ(pointer, static_cast<void*>(&source[2]));
    EXPECT_FALSE(pack.pop_pointer(nullptr, 1, true));

    Unpack("C3A9");
    ruvo::strutf16 text;
    EXPECT_TRUE(pack.pop_text(text, 2, true, true) && text.view() == L"\xE9");
    EXPECT_TRUE(pack.pop_text(text, 0, true, true) && text.empty());
}

TEST_F(BiPack, TheBlobFlagChoosesByteOrderAndWhatIsConsumed) {
    const struct {
        const char* bytes;
        bi_prefix prefix;
        bool flag;
        std::optional<std::string_view> blob;
        uint32_t remaining;
    } cases[] = {
        {"07 01 78", bi_prefix::u8, true, "x", 0},        {"07 01 78", bi_prefix::u8, false, "x", 3},
        {"07 0001 78", bi_prefix::u16, true, "x", 0},     {"07 0100 78", bi_prefix::u16, false, "x", 1},
        {"07 00000001 78", bi_prefix::u32, true, "x", 0}, {"07 00 78", bi_prefix::u8, true, "", 1},
        {"07 78", bi_prefix::none, true, "", 1},          {"07 FFFFFFFF 78", bi_prefix::u32, true, std::nullopt, 1},
        {"07 00", bi_prefix::u16, true, std::nullopt, 1},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.bytes);
        Unpack(expected.bytes);
        blob = BufferOf("old");
        EXPECT_EQ(pack.pop_tagged_blob(u8, blob, expected.prefix, expected.flag), expected.blob.has_value());
        EXPECT_EQ(std::tuple(u8, blob.view(), pack.remaining()),
                  std::tuple(7, expected.blob.value_or(""), expected.remaining));
    }
    Unpack("0007 01 78  00000008 0001 79  01 7A");
    uint32_t length = 0;
    EXPECT_TRUE(pack.pop_tagged_blob(u16, blob, bi_prefix::u8, true) && u16 == 7);
    ASSERT_TRUE(pack.pop_tagged_blob_pointer(u32, &pointer, length, bi_prefix::u16, true) && u32 == 8);
    EXPECT_EQ(bi_bytes_view(pointer, length), "y");
    EXPECT_TRUE(pack.pop_blob(blob, bi_prefix::u8, true) && blob.view() == "z");
}

TEST(SequenceManager, RemembersTheLastHundredPairsThatItSaw) {
    CBICSSeqMgr manager;
    EXPECT_FALSE(manager.is_duplicate(0, 0));
    for (uint16_t i = 1; i < 100; ++i) {
        EXPECT_FALSE(manager.is_duplicate(i, 0));
        EXPECT_TRUE(manager.is_duplicate(0, 0));
    }
    EXPECT_FALSE(manager.is_duplicate(0, 1));
    EXPECT_TRUE(manager.is_duplicate(99, 0));
    EXPECT_FALSE(manager.is_duplicate(0, 0));
    manager.reset();
    EXPECT_FALSE(manager.is_duplicate(99, 0));
}

TEST(SequenceManager, CountsThroughEveryNumber) {
    CBICSSeqMgr manager;
    const uint16_t first = manager.next_seq();
    for (uint32_t step = 1; step <= 0x10000; ++step) {
        ASSERT_EQ(manager.next_seq(), static_cast<uint16_t>(first + step));
    }
}

}  // namespace
