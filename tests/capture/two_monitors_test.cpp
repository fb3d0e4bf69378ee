/*
 * Checks capture on a desktop of two monitors, the left one 1280 by 720 and the primary 1920 by
 * 1080 at the origin. A window in four colours lies half on each unless a test moves it, so the
 * colours in a frame tell what was captured: red and blue are on the left monitor, green and
 * yellow on the primary. SetUp learns both screen names before each test, and a list of any other
 * length ends the test there.
 */
#include <thread>

#include "tests/support/host.h"

namespace test {
namespace {

class TwoMonitors : public testing::Test {
protected:
    void SetUp() override {
        uint32_t count = 0;
        RuvoScreenCaptureScreenItem* screens = ruvo_screencapture_enum_screen_list(&count);
        ASSERT_EQ(count, 2u);
        ASSERT_EQ(screens[0].is_primary + screens[1].is_primary, 1u);
        // With flags of 0 and 1 that add up to 1, a flag serves as an index: if the primary comes
        // first, screens[1].is_primary is 0 and picks screens[0].
        primaryName = screens[screens[1].is_primary].name;
        leftName = screens[screens[0].is_primary].name;
        ruvo_screencapture_free_screen_list(screens);
    }

    static constexpr RECT kStraddling{-160, 100, 160, 340};

    TestWindow window{{.rect = kStraddling}};
    Host host;
    std::string primaryName;
    std::string leftName;
};

TEST_F(TwoMonitors, ScreensAreChosenByNameOrThumbnailTitle) {
    const auto isLeft = [](const Frame& frame) {
        // x = -160 is 1280 - 160 = 1120 when counted from this screen's left edge.
        return frame.HasSize(1280, 720) && frame.Shows({1120, 100, 1280, 340}, {kRed, kRed, kBlue, kBlue});
    };
    const auto isPrimary = [](const Frame& frame) {
        return frame.HasSize(1920, 1080) && frame.Shows({0, 100, 160, 340}, {kGreen, kGreen, kYellow, kYellow});
    };
    ruvo_screencapture_set_target_screen("unknown at the start");
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host.Sees(isPrimary));
    ruvo_screencapture_set_target_screen(("Screen 2----" + leftName).c_str());
    EXPECT_TRUE(host.Sees(isLeft));
    ruvo_screencapture_set_target_screen(nullptr);
    EXPECT_TRUE(host.Sees(isPrimary));

    // Before the start an unknown name gave the primary screen; during capture it is an error.
    ruvo_screencapture_set_target_screen("unknown later");
    EXPECT_TRUE(host.HearsError(RUVO_ERROR_NO_SCREEN));
    // The surface went with the failure, and the configuration is what it was before.
    ruvo_screencapture_set_target_screen(primaryName.c_str());
    EXPECT_TRUE(host.Sees(isPrimary));
}

TEST_F(TwoMonitors, ARectangleShowsTheScreensThatHoldATenthOfIt) {
    ruvo_screencapture_set_target_rect(nullptr, -160, 100, 320, 240);
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host.Sees([](const Frame& frame) { return frame.HasSize(320, 240) && frame.Shows(kFourColors); }));

    // Of 170 columns 10 lie on the primary, about 6 percent, so that screen is left out and the
    // frame shrinks to 160.
    ruvo_screencapture_set_target_rect(nullptr, -160, 100, 170, 240);
    EXPECT_TRUE(host.Sees([](const Frame& frame) {
        return frame.HasSize(160, 240) && frame.Shows({kRed, kRed, kBlue, kBlue});
    }));
}

TEST_F(TwoMonitors, WhatLiesOutsideTheDesktopIsBlackBeforeScaling) {
    window.Move({-160, 0, 160, 240});
    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_I420);
    ruvo_screencapture_set_target_rect(nullptr, -160, -60, 320, 300);
    ruvo_screencapture_set_resolution(640, 600);
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host.Sees([](const Frame& frame) {
        // The 60 rows above the desktop double to 120, as 300 rows become 600.
        return frame.Shows({0, 0, 640, 120}, Solid(kBlack)) && frame.Shows({0, 120, 640, 600}, kFourColors);
    }));
}

TEST_F(TwoMonitors, AnUnobscuredWindowAcrossBothIsCopiedFromTheScreen) {
    // Hides exactly the red quarter. A print of the window would still show red there, so grey
    // proves a copy of the screen.
    const ForeignWindow over({.rect = {-200, 60, 0, 220}, .colors = Solid(kGrey)});
    ruvo_screencapture_set_target_window_mode(RUVO_WINDOW_MODE_UNOBSCURED);
    ruvo_screencapture_set_target_window(window.hwnd());
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host.Sees({kGrey, kGreen, kBlue, kYellow}));
}

TEST_F(TwoMonitors, EachThreadKeepsItsOwnScreenName) {
    window.Move({-600, 100, -200, 300});
    const char* mine = ruvo_screencapture_get_window_screen(window.hwnd());
    std::thread([&] { EXPECT_EQ(ruvo_screencapture_get_window_screen(nullptr), primaryName); }).join();
    // Read after the other thread has asked for another screen, which would have overwritten a
    // buffer shared by both.
    EXPECT_EQ(mine, leftName);

    std::array<int32_t, 4> desktop{};
    ruvo_screencapture_get_virtual_desktop_rect(&desktop[0], &desktop[1], &desktop[2], &desktop[3]);
    EXPECT_THAT(desktop, testing::ElementsAre(-1280, 0, 3200, 1080));
}

TEST_F(TwoMonitors, ADisplayChangeThatKeepsTheMonitorsDisturbsNothing) {
    ruvo_screencapture_set_target_screen(leftName.c_str());
    ruvo_screencapture_start_capture();
    host.FreshFrame();
    SendMessageTimeoutW(HWND_BROADCAST, WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080), 0, 5000, nullptr);
    EXPECT_TRUE(host.FreshFrame().HasSize(1280, 720));
    EXPECT_THAT(host.events().errors, testing::IsEmpty());
}

}  // namespace
}  // namespace test
