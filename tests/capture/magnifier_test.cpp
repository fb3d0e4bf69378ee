#include <functional>

#include "tests/support/host.h"
#include "tests/support/resource_counts.h"
#include "tests/support/stand_ins/magnification.h"

namespace test {
namespace {

class Magnification : public testing::Test {
protected:
    // 320 by 240, with quarters of 160 by 120. The cover, from (100, 100) to (260, 220), hides
    // exactly the top left one.
    static constexpr RECT kWindow{100, 100, 420, 340};
    // Well within the time that a capture waits for a render.
    static constexpr int kLateRenderMs = 20;

    Magnification() { standIn.renderDelayMs = kLateRenderMs; }
    ~Magnification() override {
        standIn.faults.Reset();
        standIn.rendersBlank = false;
        standIn.renderDelayMs = 0;
        standIn.requestsLeftUnrendered = 0;
        EXPECT_EQ(standIn.initialisations, 0);
        EXPECT_EQ(standIn.controls, 0);
    }

    void StartWithoutTheCover() {
        HWND excluded = cover.hwnd();
        ruvo_screencapture_set_excluded_windows(&excluded, 1, true);
        ruvo_screencapture_set_target_rect(nullptr, 100, 100, 320, 240);
        ruvo_screencapture_start_capture();
    }

    // Only the magnifier can see the window's red quarter.
    static constexpr Quarters kCovered{kGrey, kGreen, kBlue, kYellow};

    MagnifierStandIn& standIn = *Magnifier();
    TestWindow window{{.rect = kWindow}};
    TestWindow cover{{.rect = {100, 100, 260, 220}, .colors = Solid(kGrey), .exStyle = WS_EX_TOPMOST}};
};

TEST_F(Magnification, ShowsWhatLiesUnderAnExcludedWindowForAsLongAsItIsExcluded) {
    Host host;
    SetForegroundWindow(cover.hwnd());
    StartWithoutTheCover();
    EXPECT_TRUE(host.Sees(kFourColors));
    EXPECT_EQ(GetForegroundWindow(), cover.hwnd());

    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_I420);
    ruvo_screencapture_set_target_screen(nullptr);
    EXPECT_TRUE(
        host.Sees([](const Frame& frame) { return frame.width() == 1920 && frame.Shows(kWindow, kFourColors); }));

    ruvo_screencapture_set_excluded_windows(nullptr, 0, false);
    EXPECT_TRUE(host.FreshFrame().Shows(kWindow, kCovered));
    const int tiles = standIn.tiles;
    host.FreshFrame();
    EXPECT_EQ(standIn.tiles, tiles);
    EXPECT_THAT(host.events().errors, testing::IsEmpty());
}

TEST_F(Magnification, ARectangleWiderThanThePrimaryScreenIsPutTogetherFromTiles) {
    // The rectangle starts at x -1200, so this window lands at 0 to 320 in the frame and the
    // fixture's, at 100, lands at 1300 to 1620.
    const TestWindow left({.rect = {-1200, 100, -880, 340}});
    Host host;
    StartWithoutTheCover();
    // Two tiles, which meet inside the window.
    ruvo_screencapture_set_target_rect(nullptr, -1200, 100, 3000, 240);
    EXPECT_TRUE(host.Sees([](const Frame& frame) {
        return frame.HasSize(3000, 240) && frame.Shows({0, 0, 320, 240}, kFourColors) &&
               frame.Shows({1300, 0, 1620, 240}, kFourColors) && frame.IsOpaque();
    }));
}

TEST_F(Magnification, AWindowsModeDecidesWhetherWhatLiesOverItIsLeftOutOrCovered) {
    Host host;
    ruvo_screencapture_enable_exclude_same_process(true);
    ruvo_screencapture_set_target_window(window.hwnd());
    ruvo_screencapture_start_capture();
    const struct {
        uint32_t mode;
        Color topLeft;
        bool magnified;
    } cases[] = {{RUVO_WINDOW_MODE_UNOBSCURED, kRed, true},
                 {RUVO_WINDOW_MODE_SCREEN_COVERED, kBlack, true},
                 {RUVO_WINDOW_MODE_SCREEN, kGrey, false}};
    for (const auto& [mode, topLeft, magnified] : cases) {
        ruvo_screencapture_set_target_window_mode(mode);
        // Lets a frame pass in the new mode before the count is read, or a tile of the previous
        // mode could be taken for one of this mode.
        host.FreshFrame();
        const int tiles = standIn.tiles;
        const Frame frame = host.FreshFrame();
        EXPECT_TRUE(frame.Shows({topLeft, kGreen, kBlue, kYellow}) && frame.IsOpaque()) << mode << ": " << frame;
        EXPECT_EQ(standIn.tiles > tiles, magnified) << mode;
    }
}

TEST_F(Magnification, EachFailingCallIsReportedAndEndsInGdisPictureWithNothingLeftBehind) {
    for (const char* call : {"MagInitialize", "CreateWindow", "MagSetImageScalingCallback", "MagSetWindowFilterList",
                             "MagSetWindowSource"}) {
        SCOPED_TRACE(call);
        standIn.faults.FailEvery(call);
        // The Host is created and destroyed inside the lambda, so that whatever a failed setup
        // acquired must be released within the measured span.
        EXPECT_TRUE(LeavesNothingBehind([&] {
            Host host;
            StartWithoutTheCover();
            EXPECT_TRUE(host.Sees(kCovered));
            // Each alone would pass on an empty list, hence the demand for at least one error.
            EXPECT_THAT(host.events().errors,
                        testing::AllOf(testing::Not(testing::IsEmpty()), testing::Each(RUVO_ERROR_MAGNIFIER_FAILED)));
        }));
    }
}

TEST_F(Magnification, ABlankPictureIsFinalOnlyWhenItIsTheFirst) {
    for (bool first : {true, false}) {
        Host host;
        // Set before the start, so that in the first pass the very first picture is blank and the
        // magnifier is given up: the frames stay covered even once it renders again. In the second
        // pass a good picture came first, and the magnifier's pictures return after the blank
        // ones.
        standIn.rendersBlank = first;
        StartWithoutTheCover();
        host.FreshFrame();
        standIn.rendersBlank = true;
        EXPECT_TRUE(host.Sees(kCovered));
        EXPECT_TRUE(host.HearsError(RUVO_ERROR_MAGNIFIER_FAILED));
        standIn.rendersBlank = false;
        EXPECT_TRUE(host.FreshFrame().Shows(first ? kCovered : kFourColors)) << first;
    }
}

TEST_F(Magnification, ACallbackThatComesUnaskedDoesNothing) {
    {
        Host host;
        StartWithoutTheCover();
        ASSERT_TRUE(host.Sees(kFourColors));
        // This frees the pixels that the magnifier last wrote to.
        ruvo_screencapture_set_excluded_windows(nullptr, 0, false);
        ruvo_screencapture_set_target_screen(nullptr);
        host.FreshFrame();
        RepeatLastMagnifierCallback();
    }
    // The Host is gone by now, so this call arrives after the capture has shut down.
    RepeatLastMagnifierCallback();
}

TEST_F(Magnification, ComesBackWithinAFewFramesOfLosingItsWindowOrItsThread) {
    const auto closeWindow = [](HWND hidden) { SendMessageW(hidden, WM_CLOSE, 0, 0); };
    // WM_QUIT is only posted, so the thread may still run when the call returns. The system
    // destroys the window together with its thread, which the wait relies on.
    const auto endThread = [](HWND hidden) {
        PostThreadMessageW(GetWindowThreadProcessId(hidden, nullptr), WM_QUIT, 0, 0);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(hidden); }));
    };
    for (const auto& lose : {std::function<void(HWND)>(closeWindow), std::function<void(HWND)>(endThread)}) {
        Host host;
        StartWithoutTheCover();
        ASSERT_TRUE(host.Sees(kFourColors));
        const HWND hidden = FindWindowW(nullptr, L"RuvoHostWinMagnifier");
        ASSERT_NE(hidden, nullptr);
        lose(hidden);
        host.FreshFrame();
        const int lost = host.events().frames;
        EXPECT_TRUE(host.Sees(kFourColors));
        EXPECT_LE(host.events().frames - lost, 3);
        EXPECT_LE(host.events().errors.size(), 2u);
    }
}

TEST_F(Magnification, ARenderAfterTheCallHasReturnedIsWaitedFor) {
    Host host;
    StartWithoutTheCover();
    EXPECT_TRUE(host.Sees(kFourColors));
    // Sees passes over frames that do not match. This checks five fresh frames one by one, so a
    // single missed render fails the test.
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_TRUE(host.FreshFrame().Shows(kFourColors));
    }
    EXPECT_THAT(host.events().errors, testing::IsEmpty());
}

// A window that prints for longer than the capture waits, and that GDI prints only when the magnifier misses a
// capture now and then, is never shown with the print of an earlier miss: the magnifier's pictures came in between.
TEST_F(Magnification, AMissAfterManyPicturesShowsNoPrintOfAnEarlierMiss) {
    constexpr int kFramesAfterTheMiss = 6;
    Host host;
    // At 30 frames a second a print of 100 ms lasts about three frames, so its result comes well
    // after the miss that asked for it.
    TestWindow slow({.rect = kWindow, .colors = Solid(kBlue), .printDelayMs = 100});
    ruvo_screencapture_set_fps(30);
    ruvo_screencapture_enable_exclude_same_process(true);
    ruvo_screencapture_set_target_window_mode(RUVO_WINDOW_MODE_UNOBSCURED);
    ruvo_screencapture_set_target_window(slow.hwnd());
    ruvo_screencapture_start_capture();
    ASSERT_TRUE(host.Sees(Solid(kBlue)));
    const auto missOnce = [&](const Quarters& old) {
        standIn.requestsLeftUnrendered = 1;
        int after = 0;
        int shown = 0;
        EXPECT_TRUE(host.Sees([&](const Frame& frame) {
            shown += frame.Shows(old) ? 1 : 0;
            return standIn.requestsLeftUnrendered == 0 && ++after > kFramesAfterTheMiss;
        }));
        return shown;
    };
    static_cast<void>(missOnce(Solid(kGreen)));
    slow.SetColors(Solid(kGreen));
    // Green must be on show first, or blue frames from before the change would be counted as an
    // old print.
    ASSERT_TRUE(host.Sees(Solid(kGreen)));
    EXPECT_EQ(missOnce(Solid(kBlue)), 0);
}

}  // namespace
}  // namespace test
