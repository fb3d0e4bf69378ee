#include "xplatform/common/code_page.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/guard_page.h"

namespace {

using namespace std::string_view_literals;

template <typename From, typename Text, typename To>
struct Conversion {
    // Runs both forms on input that has no terminator.
    void Expect(std::basic_string_view<From> input, std::basic_string_view<To> expected) const {
        const test::GuardedBuffer guarded(input.data(), input.size() * sizeof(From));
        const auto* const units = reinterpret_cast<const From*>(guarded.data());
        const auto length = static_cast<uint32_t>(input.size());

        Text text("old");
        EXPECT_TRUE(to_string(units, length, text));
        EXPECT_EQ(std::basic_string(text.view()), std::basic_string(expected));

        To* block = nullptr;
        ASSERT_EQ(to_block(units, length, &block), expected.size());
        const ruvo::heap_ptr<To> owner(block);
        EXPECT_EQ(std::basic_string(block, expected.size() + 1), std::basic_string(expected) + To{});
    }

    void ExpectRefusals() const {
        const From unit = 'a';
        Text text("old");
        To* block = nullptr;
        EXPECT_FALSE(to_string(nullptr, 1, text) || to_string(&unit, 0, text));
        EXPECT_EQ(text.length(), 3u);
        EXPECT_EQ(to_block(nullptr, 1, &block) + to_block(&unit, 0, &block) + to_block(&unit, 1, nullptr), 0u);
        EXPECT_EQ(block, nullptr);
    }

    bool (*to_string)(const From*, uint32_t, Text&);
    uint32_t (*to_block)(const From*, uint32_t, To**);
};

constexpr Conversion<char, ruvo::strutf16, wchar_t> kFromUtf8{ruvo::utf8_to_utf16, ruvo::utf8_to_utf16};
constexpr Conversion<char, ruvo::strutf16, wchar_t> kFromGbk{ruvo::gbk_to_utf16, ruvo::gbk_to_utf16};
constexpr Conversion<wchar_t, ruvo::strutf8, char> kToUtf8{ruvo::utf16_to_utf8, ruvo::utf16_to_utf8};
constexpr Conversion<wchar_t, ruvo::strutf8, char> kToGbk{ruvo::utf16_to_gbk, ruvo::utf16_to_gbk};

TEST(CodePage, Utf8RoundTripsAtEveryLengthBoundary) {
    const auto wide = L"\x7F\x80\x7FF\x800\xFFFD\xD800\xDC00\xDBFF\xDFFF"sv;
    const auto utf8 = "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBD\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"sv;
    kToUtf8.Expect(wide, utf8);
    kFromUtf8.Expect(utf8, wide);
}

TEST(CodePage, ZeroUnitsAndUnpairedSurrogatesAreEncodedNotDropped) {
    kToUtf8.Expect(L"X\0Y"sv, "X\xC0\x80Y");
    kToUtf8.Expect(L"\xD83DX\xDE00\xD83D", "\xED\xA0\xBDX\xED\xB8\x80\xED\xA0\xBD");
}

TEST(CodePage, GbkRoundTripsWithAndWithoutAnAsciiPrefix) {
    const std::pair<std::string_view, std::wstring_view> cases[] = {
        {"xyz", L"xyz"}, {"xy\xD6\xD0z", L"xy\x4E2Dz"}, {"\xD6\xD0\xCE\xC4", L"\x4E2D\x6587"}};
    for (const auto& [gbk, wide] : cases) {
        kFromGbk.Expect(gbk, wide);
        kToGbk.Expect(wide, gbk);
    }
}

TEST(CodePage, TheGbkFallbackPutsOneQuestionMarkForEachCharacter) {
    wchar_t wide[6] = {};
    EXPECT_EQ(ruvo::detail::substitute_non_ascii("x\x81@y\xD6", 5, wide), 4u);
    EXPECT_STREQ(wide, L"x?y?");
    char narrow[3] = {};
    EXPECT_EQ(ruvo::detail::substitute_non_ascii(L"x\x4E2D", 2, narrow), 2u);
    EXPECT_STREQ(narrow, "x?");
}

TEST(CodePage, EmptyInputLeavesTheOutputAlone) {
    kFromUtf8.ExpectRefusals();
    kFromGbk.ExpectRefusals();
    kToUtf8.ExpectRefusals();
    kToGbk.ExpectRefusals();
}

}  // namespace
