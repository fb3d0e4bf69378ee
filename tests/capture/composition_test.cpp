#include <span>

#include "tests/support/host.h"
#include "tests/support/stand_ins/dwmapi.h"

namespace test {
namespace {

constexpr DWORD kCloakedByApp = 1;
constexpr DWORD kCloakedByShell = 2;

class Composition : public testing::Test {
protected:
    Composition() { DwmStandInReset(); }

    static void Exclude(HWND window, bool add = true) { ruvo_screencapture_set_excluded_windows(&window, 1, add); }

    TestWindow window;
    Host host;
};

TEST_F(Composition, ItIsOffWhileWindowsAreLeftOutOfAScreenAndTheHostHearsBothChanges) {
    ruvo_screencapture_start_capture();
    host.FreshFrame();
    EXPECT_TRUE(Dwm().composition);
    Exclude(window.hwnd());
    host.FreshFrame();
    EXPECT_FALSE(Dwm().composition);
    // The switch off and the switch back on both arrive as 1, so it is the length of the list that
    // shows a second change.
    EXPECT_THAT(host.events().compositions, testing::ElementsAre(1));
    Exclude(window.hwnd(), false);
    host.FreshFrame();
    EXPECT_TRUE(Dwm().composition);
    EXPECT_THAT(host.events().compositions, testing::ElementsAre(1, 1));
}

TEST_F(Composition, AStopAndAnUninitSwitchItBackOn) {
    for (const auto end : {ruvo_screencapture_stop_capture, ruvo_screencapture_uninit}) {
        Exclude(window.hwnd());
        ruvo_screencapture_start_capture();
        // Composition starts out on, so without first seeing it off the wait after the end could
        // succeed though nothing was switched back.
        ASSERT_TRUE(WaitUntil([] { return !Dwm().composition; }));
        end();
        EXPECT_TRUE(WaitUntil([] { return Dwm().composition; }));
    }
}

TEST_F(Composition, WhereItWasOffItStaysOffUnannounced) {
    DwmStandInSetComposition(false);
    Exclude(window.hwnd());
    ruvo_screencapture_start_capture();
    host.FreshFrame();
    ruvo_screencapture_uninit();
    EXPECT_FALSE(Dwm().composition);
    EXPECT_THAT(host.events().compositions, testing::IsEmpty());
}

TEST_F(Composition, WhereItCannotBeSwitchedOffEveryFrameAsksAgain) {
    DwmStandInSetComposition(true, false);
    Exclude(window.hwnd());
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host.Hears([](const Events& events) { return events.compositions.size() >= 3; }));
    EXPECT_THAT(host.events().compositions, testing::Each(1));
}

// Wine's copy of the screen has every window in it, so the repair shows where it paints over one that lies higher.
TEST_F(Composition, WithoutItLayeredWindowsArePaintedBackWhereOnlyExcludedOrCloakedOnesHideThem) {
    const TestWindow layered({.colors = Solid(kRed), .exStyle = WS_EX_LAYERED});
    const TestWindow excluded({.rect = {260, 100, 420, 220}, .colors = Solid(kGreen), .exStyle = WS_EX_LAYERED});
    const TestWindow plain({.rect = {100, 220, 260, 340}, .colors = Solid(kBlue)});
    const TestWindow cloaked({.rect = {260, 220, 420, 340}, .colors = Solid(kYellow)});
    DwmStandInCloak(cloaked.hwnd(), kCloakedByShell);
    ruvo_screencapture_set_target_window_mode(RUVO_WINDOW_MODE_SCREEN);
    ruvo_screencapture_set_target_window(window.hwnd());
    Exclude(excluded.hwnd());
    DwmStandInSetComposition(false, false);
    ruvo_screencapture_start_capture();
    // Quarters run top left, top right, bottom left, bottom right. The excluded window covers the
    // second and the shell-cloaked one the fourth, so red is painted back there; the plain window
    // in the third really hides the layered one and stays blue.
    EXPECT_TRUE(host.Sees({kRed, kRed, kBlue, kRed}));

    DwmStandInCloak(cloaked.hwnd(), kCloakedByApp);
    // Cloaked by the app instead, the same window counts as covering, and its yellow stays.
    EXPECT_TRUE(host.Sees({kRed, kRed, kBlue, kYellow}));
    DwmStandInSetComposition(true, false);
    // With composition on nothing is painted back, so the excluded window's green shows as well.
    EXPECT_TRUE(host.Sees({kRed, kGreen, kBlue, kYellow}));
}

// So it is where the manager switches composition off itself, as it does for a screen or a rectangle with windows to
// leave out.
TEST_F(Composition, ARectangleThatItWasSwitchedOffForGetsItsLayeredWindowsPaintedBack) {
    const TestWindow layered({.colors = Solid(kRed), .exStyle = WS_EX_LAYERED});
    const TestWindow excluded({.rect = {260, 100, 420, 220}, .colors = Solid(kGreen), .exStyle = WS_EX_LAYERED});
    // Position and size, so the rectangle ends at 420, 340 and the excluded window fills its top
    // right quarter.
    ruvo_screencapture_set_target_rect(nullptr, 100, 100, 320, 240);
    Exclude(excluded.hwnd());
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host.Sees(Solid(kRed)));
    EXPECT_FALSE(Dwm().composition);
}

TEST_F(Composition, ACloakedWindowIsNotOffered) {
    const TestWindow cloaked;
    DwmStandInCloak(cloaked.hwnd(), kCloakedByApp);
    uint32_t count = 0;
    RuvoScreenCaptureWindowItem* const list = ruvo_screencapture_enum_window_list(true, &count);
    // The span only views the list, so it has to be checked before the list is freed.
    EXPECT_THAT(std::span(list, count),
                testing::ElementsAre(testing::Field(&RuvoScreenCaptureWindowItem::hwnd, window.hwnd())));
    ruvo_screencapture_free_window_list(list);
}

}  // namespace
}  // namespace test
