#include "tests/support/host.h"
#include "tests/thumbnail/picker.h"

namespace test {
namespace {

// Where the screens lie in the desktop window, whose corner is that of the left one.
constexpr RECT kPrimaryPart{1280, 0, 3200, 1080};
constexpr RECT kLeftPart{0, 0, 1280, 720};
// Both are 16 : 9, and the desktop is not.
constexpr RECT kFitted{0, 87, 400, 312};

class TwoScreens : public Picker {
protected:
    static constexpr Quarters kLeftColors{kYellow, kBlue, kGreen, kGrey};

    std::string Title(int number, const TestWindow& onIt) const {
        return ScreenTitle(number, ruvo_screencapture_get_window_screen(onIt.hwnd()));
    }

    TestWindow desktop{DesktopWindow()};
    TestWindow primary{{.rect = {0, 0, 1920, 1080}, .exStyle = WS_EX_TOOLWINDOW}};
    TestWindow left{{.rect = {-1280, 0, 0, 720}, .colors = kLeftColors, .exStyle = WS_EX_TOOLWINDOW}};
};

TEST_F(TwoScreens, EachHasItsOwnSnapshotAndATitleThatSelectsItForCapture) {
    const std::vector<Source> screens = ListSources();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].title, Title(1, primary));
    EXPECT_EQ(screens[1].title, Title(2, left));
    EXPECT_TRUE(screens[0].snapshot.Shows(kFourColors)) << screens[0].snapshot;
    EXPECT_TRUE(screens[1].snapshot.Shows(kLeftColors)) << screens[1].snapshot;

    Host host;
    ruvo_screencapture_set_target_screen(screens[1].title.c_str());
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host.Sees(kLeftColors));
}

TEST_F(TwoScreens, AnIdShowsItsOwnScreenInItsOwnShape) {
    const std::vector<Source> screens = ListSources();
    ruvo_windowthumbnail_register(picker.hwnd(), screens.at(1).id, nullptr, nullptr);
    EXPECT_TRUE(DwmShows(kLeftPart, kFitted));
    EXPECT_EQ(Dwm().thumbnails.at(0).source, desktop.hwnd());
    ruvo_windowthumbnail_unregister(screens[1].id);
    ruvo_windowthumbnail_register(picker.hwnd(), screens[0].id, nullptr, nullptr);
    EXPECT_TRUE(DwmShows(kPrimaryPart, kFitted));
}

TEST_F(TwoScreens, ADisplayChangeRemovesTheRegisteredOnesAndAddsAll) {
    const TestWindow window;
    const std::vector<Source> sources = ListSources();
    ASSERT_EQ(sources.size(), 3u);
    ruvo_windowthumbnail_register(picker.hwnd(), 1002, nullptr, nullptr);
    ruvo_windowthumbnail_register(picker.hwnd(), 1003, nullptr, nullptr);
    SendMessageW(MonitorWindow(), WM_DISPLAYCHANGE, 0, 0);
    Poll();

    const auto is = [&](uint32_t status, uint32_t id, const std::string& title) {
        using testing::_;
        return testing::FieldsAre(status, testing::FieldsAre(id, desktop.hwnd(), title, _, _, true, true));
    };
    EXPECT_THAT(Reports(), testing::ElementsAre(is(RUVO_THUMBNAIL_STATUS_REMOVED, 1002, "Program Manager"),
                                                is(RUVO_THUMBNAIL_STATUS_ADDED, 1004, Title(1, primary)),
                                                is(RUVO_THUMBNAIL_STATUS_ADDED, 1005, Title(2, left))));
    EXPECT_EQ(Dwm().thumbnails.size(), 2u);
    ruvo_windowthumbnail_unregister(1002);
    ruvo_windowthumbnail_unregister(1003);
    ruvo_windowthumbnail_register(picker.hwnd(), 1005, nullptr, nullptr);
    EXPECT_TRUE(DwmShows(kLeftPart, kFitted));
}

}  // namespace
}  // namespace test
