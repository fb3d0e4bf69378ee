#include "network/serialisation/bi_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "network/serialisation/bi_serialize.h"
#include "tests/network/serialisation/fixtures.h"

namespace {

using test::Hex;

TEST(BiBuffer, GrowsToTheBlockSizeAndKeepsItsContent) {
    bi_buffer buffer;
    buffer.append("abc", 3);
    EXPECT_EQ(buffer.capacity(), 3u);
    EXPECT_TRUE(buffer.set_block_size(16));
    EXPECT_FALSE(buffer.set_block_size(0));
    ASSERT_NE(buffer.set_length(17), nullptr);
    buffer.set_length(2);
    EXPECT_EQ(buffer.capacity(), 32u);
    EXPECT_EQ(buffer.view(), "ab");

    bi_buffer copy = buffer;
    EXPECT_EQ(copy.capacity(), 2u);
    EXPECT_EQ(buffer.set_length(0), nullptr);
    copy.swap(buffer);
    EXPECT_TRUE(copy.is_empty());
    copy = buffer.to_tag_bi_buf();
    EXPECT_EQ(copy.view(), "ab");
    EXPECT_EQ(copy.capacity(), 16u);
}

TEST(BiBuffer, ALengthBeyond32BitsFailsAndEmptiesIt) {
    bi_buffer buffer;
    buffer.append("abc", 3);
    EXPECT_EQ(buffer.append("", 0xFFFFFFFE), nullptr);
    EXPECT_TRUE(buffer.is_empty());
    buffer.set_block_size(16);
    EXPECT_EQ(buffer.set_length(0xFFFFFFFF), nullptr);
    EXPECT_EQ(buffer.length(), 0u);
}

TEST(BiBuffer, TakesItsOwnBytesButRefusesItsOwnPointer) {
    bi_buffer buffer;
    EXPECT_FALSE(buffer.assign(nullptr, 0) || buffer.attach(nullptr, 0));
    EXPECT_TRUE(buffer.attach(_strdup("abc"), 3));
    buffer.append(buffer.data(), 3);
    EXPECT_TRUE(buffer.assign(buffer.data() + 1, 4));
    EXPECT_FALSE(buffer.assign(buffer.data(), 1) || buffer.attach(buffer.data(), 1) || buffer.assign(buffer));
    EXPECT_FALSE(buffer.append(nullptr, 1) || buffer.append("x", 0));
    EXPECT_EQ(buffer.view(), "bcab");

    bi_buffer other;
    other = buffer;
    EXPECT_TRUE(buffer.assign(nullptr, 3) && buffer.is_empty());
    const ruvo::heap_ptr<uint8_t> block(other.detach());
    EXPECT_EQ(block[3], 'b');
    EXPECT_EQ(other.capacity(), 0u);
}

TEST(BiBuffer, IndexesAndComparesWithinItsLength) {
    bi_buffer buffer;
    EXPECT_EQ(buffer.compare("", 0), 0);
    buffer.assign("ax", 2);
    uint8_t byte = 0;
    EXPECT_FALSE(buffer.set_byte(2, 0) || buffer.get_byte(2, &byte) || buffer.get_byte(0, nullptr));
    EXPECT_TRUE(buffer.set_byte(1, 'b') && buffer.get_byte(1, &byte));
    EXPECT_EQ(byte, 'b');
    for (const auto& [other, order] : {std::pair{"ab", 0}, {"abc", -1}, {"a", 1}, {"aax", 1}, {"\x80", -1}}) {
        EXPECT_EQ(buffer.compare(other, test::Length(other)), order) << other;
    }
    EXPECT_EQ(buffer.compare(nullptr, 0), -1);
    EXPECT_EQ(bi_wcslen(L"ab"), 2u);
}

TEST(BiSerialize, WritingMovesByTheFullCountAndStoresWhatFits) {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    bi_serialize_impl measure;
    measure.write_u64(1);
    measure.write_block("0123456789", 10);
    measure.detach(data, length, false);
    EXPECT_EQ(length, 22u);
    EXPECT_EQ(measure.tell(), 22u);

    char memory[] = "........";
    bi_serialize_impl stream(memory, 6);
    EXPECT_TRUE(stream.write_magic(0x64636261));
    stream.write("efgh", 4);
    EXPECT_EQ(stream.tell(), 8u);
    stream.seek(bi_seek_begin, 0xFFFFFFFC);
    stream.write_u32(0);
    stream.write_u32(0);
    EXPECT_STREQ(memory, "abcdef..");
    stream.detach(data, length, true);
    EXPECT_EQ(data, static_cast<void*>(memory));
    EXPECT_EQ(stream.tell(), 0u);
}

TEST(BiSerialize, AFailedReadDoesNotMove) {
    const std::string bytes = Hex("FDFFFFFF 05000000 04000000 61626364");
    bi_serialize_impl stream(std::memcpy(std::malloc(16), bytes.data(), 16), 16);
    const uint8_t* block = nullptr;
    uint64_t wide = 0;
    uint32_t narrow = 0;
    EXPECT_FALSE(stream.read_block(block) || stream.check_magic(1, true) || stream.read(&wide, 0xFFFFFFFF));
    EXPECT_TRUE(stream.check_magic(0xFFFFFFFD, false));
    EXPECT_EQ(stream.tell(), 0u);
    EXPECT_TRUE(stream.check_magic(0xFFFFFFFD, true) && stream.seek(bi_seek_current, 4) && stream.read_block(block));
    EXPECT_EQ(block[0], 'a');
    EXPECT_FALSE(stream.read_u64(wide));
    EXPECT_TRUE(stream.read_u32(narrow));
    EXPECT_EQ(narrow, 0x64636261u);

    EXPECT_TRUE(stream.seek(bi_seek_begin, 100));
    EXPECT_FALSE(stream.read(&narrow, 1));
    EXPECT_TRUE(stream.seek(bi_seek_end, 100));
    EXPECT_FALSE(stream.seek(3, 0));
    EXPECT_EQ(stream.tell(), 16u);
}

}  // namespace
