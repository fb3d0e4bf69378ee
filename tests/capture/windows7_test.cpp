/*
 * Checks how windows are captured when the library takes the system for Windows 7. The initialiser
 * of kOnWindows7 sets WINDIR before any test runs, and as the version is read only once, these
 * tests need a process of their own.
 */
#include <filesystem>
#include <span>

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
    // The mode cannot leave the other window out here, so its grey shows; the covering mode below
    // paints it black.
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
    // The error is raised and the frames then come from the screen, as plain red is what a test
    // capture takes for undrawn.
    EXPECT_THAT(host.events().errors, testing::Contains(RUVO_ERROR_NO_WINDOW_METHOD));
}

TEST(Windows7, AThumbnailSnapshotIsCopiedFromTheWindowInsteadOfPrinted) {
    // Wine prints nothing of another process's window.
    const ForeignWindow window({.colors = Solid(kGreen)});
    const Host host;
    uint32_t count = 0;
    ThumbnailWindowInfo* const list = ruvo_windowthumbnail_find_windows(&count);
    ASSERT_EQ(count, 2u);
    ASSERT_NE(list[1].snapshot, nullptr);
    // These are the bytes of the first pixel, its colour and then the alpha.
    EXPECT_THAT(std::span(list[1].snapshot->bits, 4), testing::ElementsAre(0x40, 0xC0, 0x20, 0xFF));
    ruvo_windowthumbnail_free_windows(list, count);
}

}  // namespace
}  // namespace test
