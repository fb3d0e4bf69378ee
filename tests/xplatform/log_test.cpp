// Sinks and the clock can be set only once, so these tests have a program of their own.

#include "xplatform/common/log.h"

#include <windows.h>

#include <gmock/gmock.h>

#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "xplatform/common/thread_keys.h"

namespace {

struct Received {
    int channel;
    int32_t level;
    std::string tag;
    uint32_t line;
    std::string text;
    uint32_t prefixLength;
};

constexpr int kBase = 2;
constexpr uint32_t kSecondClock = 979563723;

std::vector<Received> g_received;

template <int Channel>
void Sink(int32_t level, const char* tag, uint32_t line, const char* text, uint32_t prefixLength) {
    g_received.push_back({Channel, level, tag, line, text, prefixLength});
    SetLastError(ERROR_DISK_FULL);
    errno = ENOSPC;
}

class Log : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ruvolog_print(0, RUVOLOG_ERROR, "t", 1, "no sink yet");
        ASSERT_EQ(ruvolog_set_module_sink(0, Sink<0>), 0);
        ASSERT_EQ(ruvolog_set_module_sink(1, Sink<1>), 0);
        ASSERT_EQ(ruvolog_set_base_sink(Sink<kBase>), 0);
    }

    void SetUp() override { g_received.clear(); }

    // Which of the three channels let a line of this level through.
    static std::string ChannelsPassing(int32_t level) {
        g_received.clear();
        for (const int32_t module : {-1, 0, 1, 2}) {
            ruvolog_print(module, level, "t", 1, "m");
        }
        ruvolog_base_print(level, "t", 1, "m");
        std::string channels;
        for (const Received& line : g_received) {
            channels += "01B"[line.channel];
        }
        return channels;
    }
};

TEST_F(Log, ALineNamesItsDateLevelThreadAndSource) {
    const char* const levels[] = {"important   ", "error   ", "warning ", "notice  ", "debug   "};
    for (int32_t level = 0; level < 5; ++level) {
        DWORD threadId = 0;
        std::jthread([&] {
            threadId = GetCurrentThreadId();
            if (level > 0) {
                ruvothread_setname("capture");
            }
            ruvolog_print(1, level, "task", 57, "%s %llu", "frame", 5000000000ull);
        }).join();

        const Received& line = g_received.at(level);
        const std::string pattern = std::string(R"((\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\])+\[\d+\]\[)") + levels[level] +
                                    R"(\]\[)" + (level > 0 ? "capture:" : "unnamed thread:") +
                                    std::to_string(threadId) + R"(\]\[task:57\]: )";
        EXPECT_TRUE(std::regex_match(line.text.substr(0, line.prefixLength), std::regex(pattern))) << line.text;
        EXPECT_EQ(line.text.substr(line.prefixLength), "frame 5000000000");
        EXPECT_EQ(std::tie(line.level, line.tag, line.line), std::tuple(level, "task", 57u));
    }
}

TEST_F(Log, EachChannelHasItsOwnThreshold) {
    EXPECT_EQ(ChannelsPassing(4), "01B");
    EXPECT_EQ(ChannelsPassing(5), "");
    EXPECT_EQ(ChannelsPassing(-1), "01B");

    ruvolog_set_module_level(0, 1);
    ruvolog_set_module_level(2, 0);
    ruvolog_set_base_level(9);
    EXPECT_EQ(ChannelsPassing(2), "1B");
    EXPECT_EQ(ChannelsPassing(9), "B");
    ruvolog_set_module_level(0, RUVOLOG_DEBUG);
    ruvolog_set_base_level(RUVOLOG_DEBUG);
}

TEST_F(Log, TheFirstSinkAndTheFirstClockStay) {
    EXPECT_EQ(ruvolog_set_module_sink(1, Sink<0>), EEXIST);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ruvolog_set_base_sink(Sink<0>), EEXIST);
    EXPECT_EQ(ruvolog_set_module_sink(2, Sink<0>), 0);
    EXPECT_EQ(ruvolog_set_clock_callback([] { return kSecondClock; }), 0);
    EXPECT_EQ(ruvolog_set_clock_callback([] { return 0u; }), EEXIST);

    ASSERT_EQ(ChannelsPassing(RUVOLOG_ERROR), "01B");
    const time_t second = kSecondClock;
    char date[32];
    std::strftime(date, sizeof date, "[%Y-%m-%d %H:%M:%S]", std::localtime(&second));
    EXPECT_EQ(g_received[0].text.substr(21, 21), date);
}

TEST_F(Log, AnOverlongLineIsCutBeforeAPartialCharacter) {
    const struct {
        std::string last;  // Ends at the limit.
        std::string beyond;
        std::string ending;
        size_t length;
    } cases[] = {
        {"abc", "", "abc", 10240},
        {"abc", "d", "abc...", 10243},
        {"ab\xE2", "\x82\xAC", "ab...", 10242},
        {"a\xE2\x82", "\xAC", "a...", 10241},
        {"\xC3\xA9z", std::string(50000, 'y'), "\xC3\xA9z...", 10243},
    };
    for (const auto& c : cases) {
        ruvolog_print(1, RUVOLOG_ERROR, "t", 1, "measure");
        const std::string filler(kRuvoLogMaxText - g_received.back().prefixLength - c.last.size(), 'x');
        ruvolog_print(1, RUVOLOG_ERROR, "t", 1, "%s", (filler + c.last + c.beyond).c_str());
        EXPECT_EQ(g_received.back().text.size(), c.length);
        EXPECT_TRUE(g_received.back().text.ends_with("x" + c.ending)) << c.ending;
    }
}

TEST_F(Log, TheCallersErrorCodesSurvive) {
    SetLastError(ERROR_ACCESS_DENIED);
    errno = EBUSY;
    ruvolog_print(1, RUVOLOG_ERROR, "t", 1, "m");
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(g_received.size(), 1u);
}

}  // namespace
