#include <gmock/gmock.h>

#include <random>
#include <string>

#include "xplatform/common/stream.h"
#include "xplatform/common/strutf16.h"
#include "xplatform/common/strutf8.h"

namespace {

using namespace std::string_view_literals;
using ruvo::stream;
using ruvo::strutf16;
using ruvo::strutf8;

std::string BytesOf(const stream& bytes) {
    return {bytes.data(), bytes.data_at(bytes.length())};
}

TEST(Strutf8, CapacityGrowsByPowersOfTwoAndShrinksOnlyBelowHalf) {
    const std::pair<uint32_t, uint32_t> steps[] = {{1, 4},   {3, 4},   {4, 8},     {8, 16}, {40, 64},
                                                   {31, 64}, {20, 32}, {100, 128}, {7, 16}, {0, 0}};
    strutf8 text;
    for (const auto& [length, capacity] : steps) {
        const std::string content(length, 'x');
        text = content.c_str();
        EXPECT_EQ(text.capacity(), capacity) << length;
        EXPECT_EQ(text.c_str(), content);
    }
    EXPECT_EQ(text.data(), nullptr);

    text.resize(100);
    text.replace(0, 100, "a");
    text += "b";
    EXPECT_EQ(text.capacity(), 128u);
    EXPECT_EQ(text.resize(4), 4u);
    EXPECT_EQ(text.view(), "ab\0\0"sv);
    text.replace(0, 4, "");
    EXPECT_EQ(text.data(), nullptr);
}

TEST(Strutf8DeathTest, ALengthBeyondTheLimitIsFatal) {
    EXPECT_DEATH(strutf8().resize(0x7FFFFFFF), "_l <= 0x7FFFFFFF");
    EXPECT_DEATH(strutf16().resize(0x3FFFFFFF), "_l <= 0x7FFFFFFF");
    EXPECT_DEATH(stream("ab").append("", 0xFFFFFFFF), "_l <= 0x7FFFFFFF");
}

TEST(Strutf8, EditsAndSearchesAgreeWithStdStringAlsoWhenTheSourceIsItsOwnText) {
    std::mt19937 random(1);
    const auto up_to = [&](size_t limit) { return static_cast<uint32_t>(random() % (limit + 1)); };
    strutf8 text;
    std::string model;
    for (int step = 0; step < 20000; ++step) {
        const uint32_t from = up_to(model.size());
        const bool own = random() % 2 && model.size() < 500;
        const std::string piece = own ? model.substr(from) : std::string("abaabbab").substr(up_to(7));
        const char* const source = own ? text.c_str() + from : piece.c_str();
        const uint32_t start = up_to(model.size());
        const uint32_t count = up_to(model.size() - start);
        if (!piece.empty()) {
            ASSERT_EQ(text.find(source, count), static_cast<int32_t>(model.find(piece, count)));
            ASSERT_EQ(text.rfind(source, count),
                      static_cast<int32_t>(model.substr(0, model.size() - count).rfind(piece)));
        }
        switch (random() % 8) {
            case 0:
                text.assign(source);
                model = piece;
                break;
            case 1:
                text.format("%sb%s", source, source);
                model = piece + "b" + piece;
                break;
            case 2:
            case 3:
            case 4:
                text.append(source);
                model += piece;
                break;
            default:
                text.replace(start, count, source);
                model.replace(start, count, piece);
        }
        ASSERT_EQ(text.view(), model);
        ASSERT_EQ(text.c_str(), model);
    }
}

TEST(Strutf8, RangesThatWrapOrPassTheEndAreRefused) {
    const std::pair<uint32_t, uint32_t> ranges[] = {{7, 0}, {2, 5}, {3, 0xFFFFFFFE}, {0xFFFFFFFF, 2}, {1, 0x7FFFFFFF}};
    for (const auto& [start, count] : ranges) {
        SCOPED_TRACE(testing::Message() << start << ", " << count);
        strutf8 text = "abcdef";
        text.replace(start, count, "x");
        text.append_part("abcdef", start, count);
        EXPECT_EQ(text.view(), "abcdef");
        EXPECT_EQ(text.compare(start, count, ""), -1);
        EXPECT_TRUE(text.substr(start, count).empty());
        stream bytes("abcdef");
        bytes.replace(start, count, "x", 1);
        EXPECT_EQ(BytesOf(bytes), "abcdef");
    }
    for (const uint32_t offset : {6u, 0x80000000u, 0xFFFFFF00u, 0xFFFFFFFFu}) {
        EXPECT_EQ(strutf8("abcdef").rfind("a", offset), -1) << offset;
        EXPECT_EQ(strutf8("abcdef").find("a", offset), -1) << offset;
    }
}

TEST(Strutf8, ZeroBytesCountOnlyWhereALengthIsGiven) {
    const strutf8 text("ab\0cd", 5);
    EXPECT_EQ(text.substr(0).view(), "ab\0cd"sv);
    EXPECT_EQ(text.substr(1, 3).view(), "b\0c"sv);
    EXPECT_EQ(text.substr(1).view(), "b");
    EXPECT_EQ(text.substr(0, 0).view(), "ab");
    EXPECT_EQ((text + text).view(), "ab\0cdab\0cd"sv);
    EXPECT_EQ((text + "e").view(), "ab\0cde"sv);
    EXPECT_EQ(text.find("cd"), 3);
    EXPECT_EQ(text.compare(0, 5, "ab"), 0);
    EXPECT_TRUE(text != strutf8("ab\0ce", 5));
    EXPECT_TRUE(text == strutf8(text));

    strutf8 part = "x";
    part.append_part(text, 1, 3);
    part.append(nullptr, 3);
    part.replace(0, 1, nullptr);
    EXPECT_EQ(part.view(), "xb");
    part.assign(nullptr, 3);
    EXPECT_EQ(part.data(), nullptr);
}

TEST(Strutf8, OrdersByUnsignedBytesWithTheEmptyStringFirst) {
    const strutf8 ascending[] = {"", "ab", "abc", "b", "\xC3\xA9"};
    for (int a = 0; a < 5; ++a) {
        for (int b = 0; b < 5; ++b) {
            EXPECT_EQ(ascending[a] < ascending[b], a < b) << a << b;
            EXPECT_EQ(ascending[a].compare(0, 0, ascending[b]), (a > b) - (a < b)) << a << b;
        }
    }
    EXPECT_EQ(strutf8("xabx").compare(1, 2, "ab"), 0);
}

TEST(Strutf8, MatchingFoldsOnlyAsciiLettersAndOnlyOnRequest) {
    const strutf8 text = "abXab{";
    EXPECT_EQ(text.find("Bx", 0, true), 1);
    EXPECT_EQ(text.find("Bx"), -1);
    EXPECT_EQ(text.find("[", 0, true), -1);
    EXPECT_EQ(text.rfind("AB", 0, true), 3);
    EXPECT_EQ(text.rfind("AB", 2, true), 0);
    EXPECT_EQ(text.find(nullptr), -1);
    EXPECT_EQ(text.rfind(""), -1);
    EXPECT_TRUE(text.EndsWith("b{"));
    EXPECT_FALSE(text.EndsWith("B{"));
    EXPECT_FALSE(text.EndsWith(""));

    EXPECT_EQ(ruvo::prefix_compare("abc", "AB", true), 1);
    EXPECT_EQ(ruvo::prefix_compare("abc", "AB", false), 0);
    EXPECT_EQ(ruvo::prefix_compare("a", "ab", false), -1);
    int32_t table[7];
    EXPECT_EQ(ruvo::kmp_table("aAbaaaB", 7, table, true), 2);
    EXPECT_THAT(table, testing::ElementsAre(-1, 0, -1, 0, 1, 1, 2));
}

TEST(Strutf8, FormatsUpToItsLimitAndEmptiesBeyondIt) {
    for (const size_t length : {0, 1023, 1024, 1500, 0x7FFFF, 0x80000}) {
        const std::string content(length, 'x');
        strutf8 text = "old";
        text.format("%s", content.c_str());
        EXPECT_TRUE(text.view() == (length < 0x80000 ? content : "")) << length;
    }
    strutf8 text;
    text.resize(0x90000);
    text.format("%s%I64u", std::string(0x80000, 'x').c_str(), UINT64_MAX);
    EXPECT_TRUE(text.EndsWith("x18446744073709551615"));
}

TEST(Strutf8, TrimsTheFourBlanks) {
    strutf8 text = " \t\r\na b\v \n";
    text.trim(false);
    EXPECT_EQ(text.view(), "a b\v \n");
    text.trim(true);
    EXPECT_EQ(text.view(), "a b\v");
    text = " \t";
    text.trimleft();
    EXPECT_EQ(text.data(), nullptr);
    EXPECT_TRUE(ruvo::is_blank("\r"));
    EXPECT_FALSE(ruvo::is_blank("\f") || ruvo::is_blank("") || ruvo::is_blank(nullptr));
}

TEST(Strutf8, CaseMappingStepsOverWhatALeadByteAnnounces) {
    const std::pair<const char*, const char*> cases[] = {
        {"`az{@", "`AZ{@"},       {"\xC3\xA9-z", "\xC3\xA9-Z"}, {"\xC3xy", "\xC3xY"}, {"\xE2xyz", "\xE2xyZ"},
        {"\xF0wxyz", "\xF0wxyZ"}, {"\xF8xyz", "\xF8xyZ"},       {"z\xF0x", "Z\xF0x"},
    };
    for (const auto& [lower, upper] : cases) {
        strutf8 text = lower;
        text.toupper();
        EXPECT_EQ(text.view(), upper);
        text.tolower();
        EXPECT_EQ(text.view(), lower);
    }
}

TEST(Strutf16, ConvertsToAndFromUtf8) {
    const strutf8 narrow = "a\xC3\xA9\xF0\x9F\x98\x80";
    const wchar_t* const units = L"a\xE9\xD83D\xDE00";
    EXPECT_STREQ(strutf16(narrow).data(), units);
    EXPECT_STREQ(strutf16(narrow.data(), 3).data(), L"a\xE9");
    EXPECT_EQ(strutf8(units).view(), narrow.view());

    strutf16 wide(L"old");
    strutf8 back = "old";
    back = wide = narrow;
    EXPECT_EQ(back.view(), narrow.view());
    EXPECT_STREQ(strutf16(wide).data(), units);
    back = wide = "";
    EXPECT_EQ(wide.data(), nullptr);
    EXPECT_EQ(back.data(), nullptr);
}

TEST(Strutf16, EditsAndSearches) {
    strutf16 text(L" a\xE9\t ignored", 5);
    text.append(text.data());
    text.toupper();
    text.trim(true, false);
    EXPECT_STREQ(text.data(), L" A\xE9\t  A\xE9\t");
    text.tolower();
    text.trim(false, true);
    EXPECT_STREQ(text.data(), L"a\xE9\t  a\xE9\t");
    EXPECT_EQ(text.find(L"a\xE9", 1), 5);
    EXPECT_EQ(text.find(L"a", 0xFFFFFFFF), -1);
    EXPECT_EQ(text.find(L""), -1);
    text.assign(text.data_at(3), 2);
    text.trim(true, true);
    EXPECT_EQ(text.data(), nullptr);
}

TEST(Stream, HoldsAndEditsBytes) {
    EXPECT_EQ(BytesOf(stream(L"a\x20AC")), "a\0\xAC\x20"sv);
    stream bytes(static_cast<const void*>("0123456789"), 10);
    bytes.replace(0, 5, "abc", 3);
    bytes.replace(3, 2, nullptr, 9);
    bytes.append(bytes.data(), bytes.length());
    EXPECT_EQ(BytesOf(bytes), "abc789abc789");
    EXPECT_TRUE(stream(bytes) == bytes && bytes != stream("abc"));

    const ruvo::heap_ptr<uint8_t> block(bytes.detach());
    EXPECT_EQ(block[11], '9');
    EXPECT_TRUE(bytes.empty());
}

TEST(Stream, NeverWritesBehindAnAttachedBuffer) {
    for (const uint32_t count : {0, 2}) {
        // The byte behind the four that are attached stands for someone else's memory.
        char* const block = _strdup("abcd#");
        stream bytes;
        bytes.attach(block, 4);
        EXPECT_EQ(bytes.capacity(), 4u);
        bytes.replace(1, count, "XY", count);
        EXPECT_EQ(BytesOf(bytes), count ? "aXYd" : "abcd");
        EXPECT_TRUE(bytes.capacity() > 4 || block[4] == '#');
    }
}

TEST(Stream, CountsBitsFromTheTopOfTheFirstByte) {
    stream bits("\xC0");
    EXPECT_TRUE(bits.getbit(0));
    EXPECT_FALSE(bits.getbit(7) || bits.getbit(8) || bits.getbit(0xFFFFFFFF));
    bits.setbit(1, false);
    bits.setbit(23, true);
    EXPECT_EQ(BytesOf(bits), "\x80\x00\x01"sv);
    bits |= stream("\x01\x02\x04\x08");
    EXPECT_EQ(BytesOf(bits), "\x81\x02\x05\x08");
    bits &= stream("\x0F\x01");
    EXPECT_EQ(BytesOf(bits), "\x01\x00\x05\x08"sv);
}

}  // namespace
