#include <filesystem>

#include "tests/support/host.h"

namespace test {
namespace {

// The library takes the Windows version from the kernel32.dll below WINDIR, once.
const bool kOnWindows7 = SetEnvironmentVariableW(L"WINDIR", std::filesystem::absolute("windows7").c_str());

TEST(Windows7, AWindowCannotBeFreedOfWhatLiesOverItButCanBeCovered) {
    const TestWindow window;
    const ForeignWindow over({.rect = {60, 60, 260, 220}, .colors = Solid(kGrey)});
    Host host;
    ruvo_screencapture_set_target_window_mode(RUVO_WINDOW_MODE_UNOBSCURED);
    ruvo_screencapture_set_target_window(window.hwnd());
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host.FreshFrame().Shows({kGrey, kGreen, kBlue, kYellow}));
    ruvo_screencapture_set_target_window_mode(RUVO_WINDOW_MODE_SCREEN_COVERED);
    EXPECT_TRUE(host.FreshFrame().Shows({kBlack, kGreen, kBlue, kYellow}));
}

TEST(Windows7, ALayeredWindowThatCannotBeDrawnIsTakenFromTheScreen) {
    const TestWindow window({.colors = Solid(0xFF0000), .exStyle = WS_EX_LAYERED});
    Host host;
    ruvo_screencapture_set_target_window(window.hwnd());
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host.Sees(Solid(0xFF0000)));
    EXPECT_THAT(host.events().errors, testing::Contains(RUVO_ERROR_NO_WINDOW_METHOD));
}

}  // namespace
}  // namespace test
