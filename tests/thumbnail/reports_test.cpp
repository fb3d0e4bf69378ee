#include "tests/thumbnail/picker.h"

namespace test {
namespace {

using Changes = Picker;

constexpr uint32_t kAdded = RUVO_THUMBNAIL_STATUS_ADDED;
constexpr uint32_t kRemoved = RUVO_THUMBNAIL_STATUS_REMOVED;
constexpr uint32_t kRetitled = RUVO_THUMBNAIL_STATUS_TITLE_CHANGED;

TEST_F(Changes, ANewWindowIsAddedOnceUnderAnIdThatCanBeRegistered) {
    const TestWindow listed;
    const uint32_t lastId = ListSources().back().id;
    const TestWindow window({.title = L"New"});

    const Source added = Hears(kAdded, window.hwnd());
    EXPECT_THAT(added, testing::FieldsAre(lastId + 1, window.hwnd(), "New", testing::_, testing::_, false, true));
    EXPECT_TRUE(added.snapshot.Shows(kFourColors)) << added.snapshot;
    Poll();
    ruvo_windowthumbnail_register(picker.hwnd(), added.id, nullptr, nullptr);
    EXPECT_EQ(Dwm().thumbnails.at(0).source, window.hwnd());
    Poll();
    EXPECT_EQ(Reports().size(), 1u);

    ruvo_windowthumbnail_unregister(added.id);
    EXPECT_EQ(Hears(kAdded, window.hwnd(), 2).id, lastId + 2);
}

TEST_F(Changes, OnlyARegisteredWindowIsRetitledOnceAndRemovedUntilUnregistered) {
    TestWindow window;
    TestWindow onlyListed;
    const uint32_t id = Register(window.hwnd());
    SetWindowTextW(onlyListed.hwnd(), L"Unheard");
    SetWindowTextW(window.hwnd(), L"Renamed");
    const Source retitled = Hears(kRetitled, window.hwnd());
    EXPECT_EQ(retitled.id, id);
    EXPECT_EQ(retitled.title, "Renamed");
    EXPECT_THAT(retitled.snapshot.data, testing::IsEmpty());
    onlyListed.Destroy();
    Poll();
    EXPECT_EQ(Reports().size(), 1u);

    window.Destroy();
    EXPECT_EQ(Hears(kRemoved, window.hwnd(), 2).id, id);
    ruvo_windowthumbnail_unregister(id);
    Poll();
    const size_t reports = Reports().size();
    Poll();
    EXPECT_EQ(Reports().size(), reports);
}

TEST_F(Changes, TheCallbackMayCallEveryExportAndAListingVoidsTheReportsBehindIt) {
    const TestWindow desktop(DesktopWindow());
    const TestWindow window;
    onReport = [&](const Report& report) {
        ruvo_screencapture_uninit();
        EXPECT_EQ(ruvo_windowthumbnail_unregister(report.source.id), 1);
        EXPECT_EQ(ruvo_windowthumbnail_update(Register(window.hwnd()), nullptr, nullptr), 1);
        EXPECT_EQ(ruvo_windowthumbnail_show_source_window(picker.hwnd(), RUVO_THUMBNAIL_SHOW_HIDE), 1);
    };
    Register(desktop.hwnd());
    // Two reports are due: the screen's removal, and its return under an id that the callback's listing voids.
    SendMessageW(MonitorWindow(), WM_DISPLAYCHANGE, 0, 0);
    EXPECT_THAT(Reports(), testing::ElementsAre(testing::Field(&Report::status, kRemoved)));
    EXPECT_EQ(Dwm().thumbnails.at(0).source, window.hwnd());
    // Before the windows go, which would call the callback again.
    ruvo_screencapture_uninit();
}

TEST_F(Changes, ANullCallbackEndsTheReports) {
    TestWindow window;
    Register(window.hwnd());
    ruvo_windowthumbnail_reg_window_status_change_notify(nullptr, nullptr);
    Poll();
    window.Destroy();
    Poll();
    EXPECT_EQ(Reports().size(), 0u);
}

}  // namespace
}  // namespace test
