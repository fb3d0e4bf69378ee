#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "tests/support/host.h"
#include "tests/support/resource_counts.h"

namespace test {
namespace {

class LifeCycle : public testing::Test {
protected:
    static void Start(int width = 320) {
        ruvo_screencapture_set_target_rect(nullptr, 100, 100, width, 240);
        ruvo_screencapture_start_capture();
    }

    TestWindow window;
    Host host;
};

TEST_F(LifeCycle, StopRightAfterStartLeavesNothingRunning) {
    for (int round = 0; round < 200; ++round) {
        Start();
        if (round % 4 == 0) {
            Sleep(round % 16);
        }
        ruvo_screencapture_stop_capture();
        ASSERT_EQ(ruvo_screencapture_is_capturing(), 0u);
    }
    // Had one of them gone on, this start would be ignored and the stop would not have reset the target.
    ruvo_screencapture_start_capture();
    EXPECT_EQ(host.FreshFrame().width(), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(ruvo_screencapture_is_capturing(), 1u);
}

TEST_F(LifeCycle, AStartThatWasRefusedDoesNotBlockTheNext) {
    ruvo_screencapture_set_extra_target_windows(nullptr, 0, true);
    ruvo_screencapture_start_capture();
    EXPECT_EQ(ruvo_screencapture_is_capturing(), 0u);
    Start();
    EXPECT_TRUE(host.Sees(kFourColors));
}

TEST_F(LifeCycle, ChangesStartsAndStopsTakeEffectInCallOrder) {
    for (int round = 0; round < 20; ++round) {
        Start();
        if (round % 2 == 0) {
            host.FreshFrame();
        }
        // The stop resets this one, and must not reset what follows it.
        ruvo_screencapture_set_resolution(64, 64);
        ruvo_screencapture_stop_capture();
        Start(10);
        for (int width = 11; width <= 100 + round; ++width) {
            ruvo_screencapture_set_target_rect(nullptr, 100, 100, width, 240);
        }
        const Frame frame = host.FreshFrame();
        ASSERT_TRUE(frame.HasSize(100 + round, 240)) << frame;
        ruvo_screencapture_stop_capture();
    }
}

TEST_F(LifeCycle, UninitReturnsBesideACallbackThatMakesSynchronousCalls) {
    std::atomic<bool> entered = false;
    std::atomic<bool> left = false;
    host.onFrame = [&](const Frame&) {
        entered = true;
        EXPECT_TRUE(WaitUntil([] { return !ruvo_screencapture_is_capturing(); }));
        // The uninit has begun.
        uint32_t count = 0;
        ruvo_screencapture_free_screen_list(ruvo_screencapture_enum_screen_list(&count));
        EXPECT_EQ(count, 1u);
        EXPECT_STRNE(ruvo_screencapture_get_window_screen(nullptr), "");
        ruvo_screencapture_stop_capture();
        ruvo_screencapture_init();
        Start();
        left = true;
    };
    Start();
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
    // Neither of two callers may return while the callback runs.
    const auto uninit = [&] {
        ruvo_screencapture_uninit();
        EXPECT_TRUE(left);
    };
    const std::jthread second(uninit);
    uninit();
    EXPECT_EQ(ruvo_screencapture_is_capturing(), 0u);
}

TEST_F(LifeCycle, UninitOnTheThreadOfAWindowThatTheCaptureIsWaitingFor) {
    std::atomic<bool> threadIsBusy = false;
    std::atomic<bool> sending = false;
    host.onFrame = [&](const Frame&) {
        sending = threadIsBusy.load();
        SendMessageW(window.hwnd(), WM_NULL, 0, 0);
    };
    Start();
    host.FreshFrame();
    window.Run([&] {
        threadIsBusy = true;
        EXPECT_TRUE(WaitUntil([&] { return sending || HIWORD(GetQueueStatus(QS_SENDMESSAGE)) != 0; }));
        ruvo_screencapture_uninit();
    });
    EXPECT_EQ(ruvo_screencapture_is_capturing(), 0u);
}

TEST_F(LifeCycle, ACallbackMayStopButNotUninit) {
    std::atomic<int> frames = 0;
    host.onFrame = [&](const Frame&) {
        ruvo_screencapture_uninit();
        if (++frames == 3) {
            ruvo_screencapture_stop_capture();
        }
    };
    Start();
    EXPECT_TRUE(WaitUntil([&] { return frames >= 3 && !ruvo_screencapture_is_capturing(); }));
    ruvo_screencapture_uninit();
    EXPECT_EQ(frames, 3);
}

TEST_F(LifeCycle, UninitForgetsCallbacksAndTargetButKeepsTheOptions) {
    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_NV21);
    ruvo_screencapture_set_resolution(64, 64);
    Start();
    host.FreshFrame();
    ruvo_screencapture_uninit();
    host.ForgetEvents();
    ruvo_screencapture_start_capture();
    EXPECT_EQ(ruvo_screencapture_is_capturing(), 0u);

    ruvo_screencapture_init();
    EXPECT_EQ(ruvo_screencapture_is_capturing(), 0u) << "a start without a capture pipeline is dropped, not kept";
    ruvo_screencapture_start_capture();
    ASSERT_TRUE(WaitUntil(ruvo_screencapture_is_capturing));
    ruvo_screencapture_uninit();
    EXPECT_EQ(host.events().frames, 0);

    host.Listen();
    ruvo_screencapture_init();
    ruvo_screencapture_start_capture();
    const Frame frame = host.FreshFrame();
    EXPECT_EQ(frame.width(), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(frame.format.pixel_format, uint32_t{RUVO_PIXEL_FORMAT_NV21});
}

TEST_F(LifeCycle, ReferenceTimesCountFromTheEpochOrFromTheOffset) {
    const auto now = [] {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    };
    const uint64_t before = now();
    Start();
    const uint64_t absolute = host.FreshFrame().time;
    EXPECT_TRUE(before <= absolute && absolute <= now());

    ruvo_screencapture_set_timestamp_offset(5000);
    const uint64_t relative = host.FreshFrame().time;
    EXPECT_TRUE(5000 <= relative && relative <= 5000 + now() - absolute);
}

TEST_F(LifeCycle, FramesNeverComeFasterThanAskedAndBadRatesAreIgnored) {
    constexpr int kFrames = 6;
    for (uint32_t fps : {20, 0, 501}) {
        ruvo_screencapture_set_fps(fps);
    }
    const auto start = std::chrono::steady_clock::now();
    Start();
    ASSERT_TRUE(host.Hears([](const Events& events) { return events.frames >= kFrames; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50) * (kFrames - 1));
}

TEST_F(LifeCycle, CyclesLeaveNothingBehind) {
    const auto cycle = [&] {
        ruvo_screencapture_init();
        host.Listen();
        ruvo_screencapture_set_cursor_visible(true);
        Start();
        host.FreshFrame();
        ruvo_screencapture_set_target_window(window.hwnd());
        host.FreshFrame();
        ruvo_screencapture_set_resolution(100, 100);
        host.FreshFrame();
        ruvo_screencapture_uninit();
    };
    cycle();
    const ResourceCounts before = ResourceCounts::Now();
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        cycle();
    }
    // A thread that has ended may still be listed for a moment, and a lock makes its event when it is first contended.
    EXPECT_TRUE(WaitUntil([&] {
        const ResourceCounts now = ResourceCounts::Now();
        return now.handles < before.handles + kRounds && now.gdiObjects <= before.gdiObjects &&
               now.threads <= before.threads;
    })) << before
        << " became " << ResourceCounts::Now();
}

TEST(Process, EachScenarioOfAFreshHostEndsWell) {
    const TestWindow window;
    for (const wchar_t* scenario :
         {L"before-init", L"racing-inits", L"free-library", L"exit-capturing", L"exit-in-callback", L"exit-idle"}) {
        ChildProcess host(std::wstring(L".\\fresh_host.exe ") + scenario);
        EXPECT_EQ(host.WaitForExit(), std::optional<DWORD>(0)) << scenario;
    }
}

// Lines go to the file on a thread of the library's own, which ends with the process.
TEST(Process, AHostThatEndsRightAfterUninitFindsUninitsLinesInTheLog) {
    const std::filesystem::path folder = "fresh_host_uninit_logs";
    constexpr std::string_view kKey = RUVO_LOG_KEY;
    const auto lastLine = [&] {
        std::ifstream file(folder / "ruvoscreencaplog1.txt", std::ios::binary);
        std::string line;
        for (std::string next; std::getline(file, next);) {
            line = next;
        }
        for (size_t i = 0; i < line.size(); ++i) {
            const auto mixed = static_cast<char>(line[i] ^ kKey[i % kKey.size()]);
            if (line[i] != '\0' && line[i] != '\n' && mixed != '\0' && mixed != '\n') {
                line[i] = mixed;
            }
        }
        return line;
    };
    // One run might end well by luck.
    for (int run = 0; run < 5; ++run) {
        std::filesystem::remove_all(folder);
        ChildProcess host(L".\\fresh_host.exe uninit-and-return");
        ASSERT_EQ(host.WaitForExit(), std::optional<DWORD>(0));
        EXPECT_THAT(lastLine(), testing::EndsWith("]: UnInit, end!")) << "run " << run;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace test
