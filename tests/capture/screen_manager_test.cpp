/*
 * Checks how monitors are found and described, and when a change in their number is reported. The
 * expected numbers need a desktop of two monitors: the primary, 1920 by 1080 at the origin, and
 * one of 1280 by 720 to its left. The lookups take a point, a rectangle, a window, a name or an
 * index, and have to agree on the same two objects.
 */
#include "capture/control/screen_manager.h"

#include <gmock/gmock.h>

#include "capture/control/capture_settings.h"
#include "capture/control/utility.h"

namespace {

TEST(ScreenManager, FindsAndDescribesBothMonitors) {
    RuvoScreenManager manager;
    const auto primary = manager.GetPrimaryScreen();
    // Left of every monitor, so the nearest one is returned and not null.
    const auto left = manager.GetScreenFromPoint({-5000, 10});
    ASSERT_TRUE(primary && left && left != primary);
    EXPECT_EQ(manager.GetScreen(L""), primary);
    EXPECT_EQ(manager.GetScreen(left->GetDeviceName()), left);
    // GetIndex counts from 1 and GetScreen from 0, which makes 2 the first index without a
    // monitor.
    EXPECT_EQ(manager.GetScreen(left->GetIndex() - 1), left);
    EXPECT_EQ(manager.GetScreenFromRect({-100, 0, 10, 10}), left);
    EXPECT_EQ(manager.GetScreenFromWindow(GetDesktopWindow()), primary);
    EXPECT_FALSE(manager.GetScreen(2) || manager.GetScreen(L"unknown") || manager.FindScreen(nullptr));

    EXPECT_EQ(std::tuple(left->GetWidth(), left->GetHeight()), std::tuple(1280u, 720u));
    EXPECT_TRUE(Utility::IsRectEqual(left->GetListedMonitorRect(), left->GetMonitorRect()));
    EXPECT_TRUE(
        Utility::IsRectEqual(*RuvoScreenManager::GetListedDesktopRect(), RuvoScreenManager::GetVirtualDesktopRect()));
    EXPECT_TRUE(RuvoScreenManager::IsOnOneListedMonitor(left->GetMonitorRect()));
    EXPECT_FALSE(RuvoScreenManager::IsOnOneListedMonitor({-100, 0, 10, 10}));
    EXPECT_EQ(std::tuple(primary->GetPelsWidth(), primary->GetPelsHeight()), std::tuple(1920u, 1080u));
    EXPECT_EQ(std::tuple(primary->GetPositionX(), primary->GetPositionY()), std::tuple(0, 0));
    EXPECT_EQ(std::tuple(primary->GetBitsPerPel(), primary->GetDisplayFrequency()), std::tuple(32u, 60u));

    RECT rect{0, 0, 100, 50};
    primary->CenterRect(rect, false);
    EXPECT_TRUE(Utility::IsRectEqual(rect, {910, 515, 1010, 565}));
    manager.CenterRectInDesktop(rect, false);
    // The desktop runs from -1280 to 1920, so its centre is at 320 and a width of 100 starts at
    // 270.
    EXPECT_TRUE(Utility::IsRectEqual(rect, {270, 515, 370, 565}));
    manager.CenterRectInDesktop(rect, true);
    EXPECT_EQ(rect.left, 910);

    manager.UpdateMonitors();
    EXPECT_TRUE(primary->IsStale() && !manager.GetPrimaryScreen()->IsStale());
}

TEST(ScreenManager, AChangedNumberOfMonitorsIsReportedWhenAskedFor) {
    std::vector<uint32_t> errors;
    const ruvo_screencapture_capture_error_notify_func record = [](uint32_t code, void* list) {
        static_cast<std::vector<uint32_t>*>(list)->push_back(code);
    };
    for (bool notify : {false, true}) {
        // New settings know no monitor yet.
        RuvoCaptureSettings settings;
        settings.RegisterCallback(RuvoCallbackType::CaptureError, reinterpret_cast<RuvoCallbackEntry::Untyped>(record),
                                  &errors);
        settings.UpdateScreen(notify, nullptr);
        settings.UpdateScreen(notify, nullptr);
    }
    // Each new settings object goes from no monitor to two in its first call and sees no change in
    // its second, so of the four calls only the third reports.
    EXPECT_THAT(errors, testing::ElementsAre(RUVO_ERROR_TARGET_LOST));
}

}  // namespace
