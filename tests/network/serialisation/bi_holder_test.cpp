#include <gtest/gtest.h>

#include "network/serialisation/bi_holder_functions.h"
#include "network/serialisation/bi_text_codecs.h"
#include "tests/network/serialisation/fixtures.h"
#include "tests/support/base_log.h"

namespace {

using test::Hex;

tag_bi_buf Holding(const std::string& bytes) {
    return {bytes.data(), static_cast<int32_t>(bytes.size())};
}

TEST(BiHolder, NoInputGivesAHolderWithoutABlock) {
    EXPECT_FALSE(tag_bi_buf("a", -1).data() || tag_bi_buf(nullptr, 1).data() || tag_bi_str("").data() ||
                 tag_bi_str(nullptr).data() || tag_bi_stru16("a", 0).data() || tag_bi_stru16(L"a", -2).data());
    tag_bi_str text("old");
    text = tag_bi_stru16();
    EXPECT_EQ(text.data(), nullptr);
}

TEST(BiHolder, ACopyOutlivesTheOriginalsContent) {
    tag_bi_str text("old");
    const tag_bi_str copy = text;
    text = "new";
    EXPECT_STREQ(copy.data(), "old");
    EXPECT_STREQ(text.data(), "new");
}

TEST(BiHolder, ConvertsBetweenEncodings) {
    const char* const utf8 = "x\xE4\xB8\xAD";
    bi_str_utf16 wide(utf8);
    EXPECT_STREQ(wide.data(), L"x\x4E2D");
    EXPECT_EQ(wide.to_utf8_string(), utf8);
    EXPECT_TRUE(bi_str_utf8(wide).equals(tag_bi_str(utf8)));
    EXPECT_FALSE(wide.equals(tag_bi_stru16(L"x\x4E2D", 1)));

    bi_str_utf8 narrow;
    EXPECT_TRUE(bi_wtext_to_gbk(wide.data(), wide.length(), narrow));
    EXPECT_STREQ(narrow.data(), "x\xD6\xD0");
    EXPECT_TRUE(bi_gbk_to_wtext(narrow.data() + 1, 2, wide));
    narrow = wide;
    EXPECT_STREQ(narrow.data(), utf8 + 1);
    EXPECT_EQ(wide.assign(utf8, 1), 1u);
    EXPECT_EQ(wide.assign(static_cast<const wchar_t*>(nullptr)), 0u);
    EXPECT_EQ(wide.to_utf8_string(), "");
}

TEST(BiHolder, TheSourceMayBeTheDestination) {
    bi_str_utf8 text("abc");
    text = std::as_const(text);
    EXPECT_TRUE(bi_concat(text, text, text) && bi_copy_text(text, text) && bi_move(text, text));
    text = text.data() + 1;
    text.assign(text.data(), 4);
    EXPECT_TRUE(bi_path_join(text, text, text));
    EXPECT_STREQ(text.data(), "bcab/bcab");

    bi_str_utf16 wide(L"abc");
    EXPECT_TRUE(bi_concat_w(wide, wide, wide) && bi_copy_wtext(wide, wide));
    EXPECT_EQ(wide.assign(wide.data() + 2, 3), 3u);
    EXPECT_STREQ(wide.data(), L"cab");

    tag_bi_buf bytes("abc", 3);
    bytes.assign(bytes.data() + 1, 2);
    EXPECT_TRUE(bi_assign_bytes(bytes, bytes));
    EXPECT_EQ(bytes.view(), "bc");
}

TEST(BiHolder, AnEmptySourceIsRefusedIgnoredOrCopiedByTheOperation) {
    bi_str_utf8 text("kept");
    tag_bi_stru16 wide;
    wide = "kept";
    bi_buffer buffer;
    void* block = nullptr;
    EXPECT_FALSE(bi_set_text(text, "", kBiToTerminator) || bi_copy_text(text, tag_bi_str()) ||
                 bi_set_wtext(wide, nullptr, 1) || bi_set_wtext_utf8(wide, "a", 0) || bi_copy_wtext(wide, {}) ||
                 bi_copy_out(nullptr, text) || bi_copy_new(&block, tag_bi_buf()) ||
                 bi_copy_to_buffer(buffer, tag_bi_buf()));
    EXPECT_TRUE(bi_assign_bytes(text, tag_bi_buf()) && bi_hex_encode(tag_bi_buf(), wide));
    text = tag_bi_stru16();
    EXPECT_STREQ(text.data(), "kept");
    EXPECT_STREQ(wide.data(), L"kept");
    EXPECT_TRUE(bi_assign_bytes(text, buffer) && text.empty());
}

TEST(BiHolder, CopiesAndMovesItsBytesOut) {
    tag_bi_buf bytes("abc", 3);
    tag_bi_buf moved("old", 3);
    EXPECT_TRUE(bi_move(moved, bytes) && bytes.empty());
    char memory[] = "....";
    EXPECT_TRUE(bi_copy_out(memory, moved));
    EXPECT_STREQ(memory, "abc.");
    void* block = nullptr;
    ASSERT_TRUE(bi_copy_new(&block, moved));
    bytes.attach(block, 3);
    EXPECT_TRUE(bytes.equals(moved));

    tag_bi_stru16 wide(L"ab");
    tag_bi_stru16 moved_wide;
    bi_buffer buffer;
    EXPECT_TRUE(bi_move(moved_wide, wide) && bi_copy_to_buffer(buffer, moved_wide));
    EXPECT_EQ(buffer.view(), Hex("6100 6200"));
}

TEST(BiHolder, PathsJoinWithOneSlash) {
    const char* const cases[][3] = {{"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"a/", "b", "a/b"},     {"a", "/b", "a/b"},
                                    {"", "b", "/b"},     {"", "", "/"},     {"a//", "//b", "a///b"}};
    for (const auto& [a, b, joined] : cases) {
        tag_bi_str narrow;
        tag_bi_stru16 wide;
        EXPECT_TRUE(bi_path_join(tag_bi_str(a), tag_bi_str(b), narrow));
        EXPECT_TRUE(bi_path_join_w(tag_bi_stru16(a), tag_bi_stru16(b), wide));
        EXPECT_STREQ(narrow.data(), joined);
        EXPECT_STREQ(tag_bi_str(wide).data(), joined);
    }
    tag_bi_str narrow("\\x\\");
    tag_bi_stru16 wide(L"\\\xD800\\");
    EXPECT_EQ(bi_path_slashes(narrow), 3u);
    EXPECT_TRUE(bi_path_slashes_w(wide));
    EXPECT_STREQ(narrow.data(), "/x/");
    EXPECT_STREQ(wide.data(), L"/\xD800/");
}

TEST(BiTextCodecs, Hexadecimal) {
    tag_bi_stru16 text;
    EXPECT_TRUE(bi_hex_encode(Holding(Hex("00AB9F")), text));
    EXPECT_STREQ(text.data(), L"00AB9F");
    tag_bi_buf bytes;
    EXPECT_TRUE(bi_hex_decode(tag_bi_str("00aB9f"), bytes));
    for (const char* refused : {"", "1", "zz", "110G", "11:0"}) {
        EXPECT_FALSE(bi_hex_decode(tag_bi_str(refused), bytes)) << refused;
    }
    EXPECT_EQ(bytes.view(), Hex("00AB9F"));
}

TEST(BiTextCodecs, IdentifiersInBase48) {
    const char* const cases[][2] = {{"00000000000000000000000000000000", "00000000000000000000000"},
                                    {"00010000000000000000000000000000", "G5000000000000000000000"},
                                    {"11223344556677889900AABBCCDDEEFF", "X5977LR63LSX2KC(VSB6H1Z"}};
    tag_bi_str text;
    tag_bi_buf id;
    for (const auto& [bytes, digits] : cases) {
        EXPECT_TRUE(bi_id_to_text(Holding(Hex(bytes)), text) && bi_text_to_id(tag_bi_stru16(digits), id));
        EXPECT_STREQ(text.data(), digits);
        EXPECT_EQ(id.view(), Hex(bytes));
    }
    std::string last_digits;
    for (int value = 35; value < 48; ++value) {
        bi_id_to_text(Holding(static_cast<char>(value) + std::string(15, '\0')), text);
        last_digits += text.data()[0];
    }
    EXPECT_EQ(last_digits, "Z~@$%`(){}[]_");

    EXPECT_TRUE(bi_text_to_id(tag_bi_stru16("x5977lr63lsx2kc(vsb6h1z"), id));
    EXPECT_EQ(id.view(), Hex(cases[2][0]));
    EXPECT_TRUE(bi_text_to_id(tag_bi_stru16(std::string(23, '_').c_str()), id));
    EXPECT_EQ(id.view(), Hex("ffffffffffffffffffffffaf84eeb55e"));

    EXPECT_FALSE(bi_id_to_text(Holding(std::string(15, 'x')), text));
    EXPECT_FALSE(bi_text_to_id(tag_bi_stru16(std::string(22, '0').c_str()), id));
    for (const wchar_t unit : {L' ', L'\0', L'\x130'}) {
        EXPECT_FALSE(bi_text_to_id(tag_bi_stru16((unit + std::wstring(22, '0')).c_str(), 23), id));
    }
}

TEST(BiTextCodecs, CompactForm) {
    const std::string head = "X5977LR63LSX2KC(VSB6H1Z";
    const std::string digits = "11223344556677889900AABBCCDDEEFF";
    const std::pair<std::string, std::string> cases[] = {
        {digits + "1234", head + "1234"},
        {digits + "12030", head + "12030"},
        {"11223344-5566-7788-9900-AABBCCDDEEFF01234", head + "1234"},
        {"{11223344-5566-7788-9900-aabbccddeeff}01234", head + "1234"},
        {"11223344-5566-7788-9900-AABBCCDDEEFF1234", ""},
        {digits + "0123", ""},
        {"G" + digits + "123", ""},
    };
    for (const auto& [input, compact] : cases) {
        tag_bi_str text(input.c_str());
        EXPECT_TRUE(bi_compact_shrink(text, text));
        EXPECT_EQ(text.data(), compact.empty() ? input : compact);
    }
    tag_bi_str text;
    EXPECT_TRUE(bi_compact_expand(tag_bi_stru16((head + "123\xC3\xA9").c_str()), text));
    for (const std::string& refused : {head + "123", head + "12345", "!" + head + "123", std::string("1234")}) {
        EXPECT_FALSE(bi_compact_expand(tag_bi_stru16(refused.c_str()), text)) << refused;
    }
    EXPECT_EQ(text.data(), digits + "123\xC3\xA9");
}

TEST(BiTextCodecs, NumbersAndDiagnostics) {
    tag_bi_str text;
    EXPECT_TRUE(bi_u64_to_text(UINT64_MAX, text));
    EXPECT_STREQ(text.data(), "18446744073709551615");
    EXPECT_EQ(bi_process_setting(), 1u);
    const test::BaseLog log;
    EXPECT_EQ(bi_codec_fail_log(), 0);
    EXPECT_EQ(log.Lines(), std::vector<std::string>(5, "CFEventProxy: ===== -> BrokenCodec Fail! <- ====="));
}

}  // namespace
