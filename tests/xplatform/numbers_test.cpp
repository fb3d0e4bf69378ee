#include <windows.h>

#include <gmock/gmock.h>

#include <chrono>
#include <vector>

#include "xplatform/common/clock.h"
#include "xplatform/common/number_text.h"
#include "xplatform/common/random.h"
#include "xplatform/common/runtime_heap.h"

namespace {

template <typename Number>
struct ParseCase {
    const char* text;
    bool valid;
    Number value;
};

template <typename Number>
void ExpectParses(bool (*parse)(const char*, Number&), std::initializer_list<ParseCase<Number>> cases) {
    for (const auto& [text, valid, value] : cases) {
        SCOPED_TRACE(text ? text : "null");
        Number out = 99;
        EXPECT_EQ(parse(text, out), valid);
        EXPECT_EQ(out, value);
    }
}

TEST(NumberText, ParsingAllowsSpacesASignAndHexadecimalOnly) {
    ExpectParses(ruvo_str_to_u32, {{"  42  ", true, 42},
                                   {"42x", false, 42},
                                   {"4a", false, 4},
                                   {"4 2", false, 4},
                                   {"+0X1f", true, 31},
                                   {"+", true, 0},
                                   {"\t1", false, 0},
                                   {"-1", false, 0},
                                   {"", false, 0},
                                   {nullptr, false, 0}});
    ExpectParses(ruvo_str_to_i32, {{"-0x10", true, -16}, {"+-1", false, 0}});
    EXPECT_TRUE(ruvo_is_digits("") && ruvo_is_digits("0189"));
    EXPECT_FALSE(ruvo_is_digits("12a"));
}

TEST(NumberText, OverflowFailsButKeepsTheWrappedValue) {
    ExpectParses(ruvo_str_to_u32, {{"4294967295", true, UINT32_MAX},
                                   {"4294967296", false, 0},
                                   {"42949672961", false, 1},
                                   {"0xFFFFFFFF", true, UINT32_MAX},
                                   {"0x100000002", false, 2}});
    ExpectParses(
        ruvo_str_to_i32,
        {{"-2147483647", true, -INT32_MAX}, {"-2147483648", false, INT32_MIN}, {"0x80000000", false, INT32_MIN}});
    ExpectParses(ruvo_str_to_u64, {{"18446744073709551615", true, UINT64_MAX}, {"18446744073709551616", false, 0}});
    ExpectParses(ruvo_str_to_i64,
                 {{"9223372036854775807", true, INT64_MAX}, {"9223372036854775808", false, INT64_MIN}});
}

TEST(NumberText, PrintsEveryValueAsUnsigned) {
    char* text = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(ruvo_u64_to_text(1, &text, nullptr) || ruvo_u64_to_text(1, nullptr, &length));
    ASSERT_TRUE(ruvo_i64_to_text(-1, &text, &length));
    const ruvo::heap_ptr<char> owner(text);
    EXPECT_STREQ(text, "18446744073709551615");
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(ruvo_wcslen(L"abc") + ruvo_wcslen(nullptr), 3u);
}

TEST(Random, SuccessiveResultsAreStepsOfOneGenerator) {
    const ruvo::heap_ptr<uint32_t> words(ruvo_rand16());
    const std::vector<uint32_t> results = {words[0], words[1], words[2], words[3], ruvo_rand(), ruvo_rand()};
    const auto follows_from = [&](uint32_t state) {
        return std::ranges::all_of(results, [&](uint32_t result) {
            return result == (std::exchange(state, state * 214013 + 2531011) >> 16 & 0x7FFF);
        });
    };
    bool found = false;
    for (uint32_t hidden_bits = 0; hidden_bits <= 0xFFFF && !found; ++hidden_bits) {
        found = follows_from(results[0] << 16 | hidden_bits);
    }
    EXPECT_TRUE(found);
}

TEST(Clock, AgreesWithTheSystemsTimeAndZone) {
    using namespace std::chrono;
    ruvo_timeval now{};
    ruvo_timezone zone{};
    const auto before = system_clock::now().time_since_epoch();
    EXPECT_EQ(ruvo_gettimeofday(&now, nullptr) + ruvo_gettimeofday(nullptr, &zone), 0);
    const auto after = system_clock::now().time_since_epoch();
    const auto reported = seconds(now.seconds) + microseconds(now.microseconds);
    EXPECT_TRUE(before - 50ms <= reported && reported <= after + 50ms);

    ULARGE_INTEGER local{};
    const FILETIME utc{0, 0x01D00000};
    FILETIME converted{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &converted));
    local.LowPart = converted.dwLowDateTime;
    local.HighPart = converted.dwHighDateTime - utc.dwHighDateTime;
    EXPECT_EQ(ruvo_timezone_minutes(), static_cast<int64_t>(local.QuadPart) / 600'000'000);
    EXPECT_EQ(zone.minutes_west, -ruvo_timezone_minutes());
}

}  // namespace
