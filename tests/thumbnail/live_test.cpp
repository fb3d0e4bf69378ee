#include "tests/thumbnail/picker.h"

namespace test {
namespace {

constexpr RECT kWhole{0, 0, 800, 450};
constexpr RECT kFitted{0, 87, 400, 312};  // in the picker's client area

class Live : public Picker {
protected:
    static int Updates() { return Dwm().thumbnails.at(0).updates; }
    static bool Visible() { return Dwm().thumbnails.at(0).visible; }

    TestWindow source{{.rect = {50, 50, 850, 500}}};
};

TEST_F(Live, AThumbnailLastsUntilItIsUnregisteredOrTheSourcesAreListedAgain) {
    const uint32_t id = Register(source.hwnd());
    ASSERT_TRUE(DwmShows(kWhole, kFitted));
    const DwmThumbnail shown = Dwm().thumbnails[0];
    EXPECT_EQ(shown.destination, picker.hwnd());
    EXPECT_EQ(shown.source, source.hwnd());
    EXPECT_EQ(shown.opacity, 255);
    EXPECT_FALSE(shown.clientAreaOnly);

    EXPECT_EQ(ruvo_windowthumbnail_unregister(id), 1);
    EXPECT_EQ(Dwm().thumbnails.size(), 0u);
    EXPECT_EQ(ruvo_windowthumbnail_unregister(id), 1);
    EXPECT_EQ(ruvo_windowthumbnail_update(id, nullptr, nullptr), 0);

    const uint32_t again = Register(source.hwnd());
    ListSources();
    EXPECT_EQ(Dwm().thumbnails.size(), 0u);
    EXPECT_EQ(ruvo_windowthumbnail_update(again, nullptr, nullptr), 0);
}

TEST_F(Live, TheSourceIsFittedCentredAndClipped) {
    const struct {
        const char* name;
        RECT destination, clip, part, place;
    } cases[] = {
        {"empty means the client area", {}, {}, kWhole, kFitted},
        {"wide", {10, 20, 311, 110}, {}, kWhole, {80, 20, 240, 110}},
        {"left half", {}, {0, 0, 200, 400}, {0, 0, 400, 450}, {0, 87, 200, 312}},
        {"middle", {0, 0, 320, 180}, {80, 45, 240, 135}, {200, 112, 600, 337}, {80, 45, 240, 135}},
        {"scrolled out at the top", {0, -90, 320, 90}, {}, {0, 225, 800, 450}, {0, 0, 320, 90}},
        {"all of space", {LONG_MIN, LONG_MIN, LONG_MAX, LONG_MAX}, {}, {400, 225, 400, 225}, {0, 0, 400, 400}},
    };
    for (const auto& [name, destination, clip, part, place] : cases) {
        Register(source.hwnd(), &destination, &clip);
        EXPECT_TRUE(DwmShows(part, place)) << name;
    }
}

TEST_F(Live, ARegistrationWithoutAClipHasTheOneBefore) {
    const RECT leftHalf{0, 0, 200, 400};
    Register(source.hwnd(), nullptr, &leftHalf);
    Register(source.hwnd());
    EXPECT_TRUE(DwmShows({0, 0, 400, 450}, {0, 87, 200, 312}));
}

TEST_F(Live, AnUpdateReachesDwmOnlyWithADestinationOrAResizedSource) {
    const uint32_t id = Register(source.hwnd());
    EXPECT_EQ(ruvo_windowthumbnail_update(id, nullptr, nullptr), 1);
    EXPECT_EQ(Updates(), 1);

    source.Move({50, 50, 250, 450});
    EXPECT_EQ(ruvo_windowthumbnail_update(id, nullptr, nullptr), 1);
    EXPECT_TRUE(DwmShows({0, 0, 200, 400}, {100, 0, 300, 400}));

    const RECT moved{0, 0, 100, 200};
    const RECT upperHalf{0, 0, 400, 100};
    const RECT empty{};
    for (const RECT* clip : {&upperHalf, &empty}) {
        EXPECT_EQ(ruvo_windowthumbnail_update(id, &moved, clip), 1);
        EXPECT_TRUE(DwmShows({0, 0, 200, 200}, {0, 0, 100, 100}));
    }
    EXPECT_EQ(Updates(), 4);
}

TEST_F(Live, WithNothingToShowItIsHiddenAndAnEmptySourceIsLeftAlone) {
    const uint32_t id = Register(source.hwnd());
    const RECT client{0, 0, 400, 400};
    for (const RECT& destination : {RECT{}, RECT{0, 0, 400, 0}, RECT{300, 300, 100, 100}, RECT{400, 0, 800, 400}}) {
        EXPECT_EQ(ruvo_windowthumbnail_update(id, &destination, nullptr), 1);
        EXPECT_FALSE(Visible());
        ruvo_windowthumbnail_update(id, &client, nullptr);
        EXPECT_TRUE(DwmShows(kWhole, kFitted));
    }
    const RECT aboveIt{0, 0, 400, 87};
    ruvo_windowthumbnail_update(id, nullptr, &aboveIt);
    EXPECT_FALSE(Visible());

    const int updates = Updates();
    source.Move({50, 50, 50, 50});
    EXPECT_EQ(ruvo_windowthumbnail_update(id, &client, &client), 1);
    EXPECT_EQ(Updates(), updates);
}

TEST_F(Live, ARefusalLeavesNoHandleAndShowsOnlyInTheUpdate) {
    FaultSwitch& faults = *DwmStandInFaults();
    for (const char* call : {"DwmRegisterThumbnail", "DwmQueryThumbnailSourceSize", "DwmUpdateThumbnailProperties"}) {
        SCOPED_TRACE(call);
        faults.FailEvery(call);
        const uint32_t id = Register(source.hwnd());
        EXPECT_STREQ(faults.failed(), call);
        faults.Reset();
        EXPECT_EQ(Dwm().thumbnails.size(), 0u);
        EXPECT_EQ(ruvo_windowthumbnail_update(id, &kFitted, nullptr), 0);
    }
    const uint32_t id = Register(source.hwnd());
    faults.FailEvery("DwmUpdateThumbnailProperties");
    EXPECT_EQ(ruvo_windowthumbnail_update(id, &kFitted, nullptr), 0);
    EXPECT_TRUE(DwmShows(kWhole, kFitted));

    EXPECT_EQ(ruvo_windowthumbnail_register(picker.hwnd(), 7, nullptr, nullptr), 1);
    EXPECT_EQ(ruvo_windowthumbnail_update(7, &kFitted, nullptr), 0);
}

TEST_F(Live, MadeWithoutCompositionItNeverShowsAndItsUpdatesSucceed) {
    DwmStandInSetComposition(false);
    EXPECT_FALSE(Find(ListSources(), source.hwnd()).dwmEnabled);
    const uint32_t id = Register(source.hwnd());
    DwmStandInSetComposition(true);
    EXPECT_EQ(ruvo_windowthumbnail_update(id, &kFitted, nullptr), 1);
    EXPECT_EQ(Dwm().thumbnails.size(), 0u);
}

TEST_F(Live, TheShowCommandsActOnTheWindow) {
    TestWindow framed({.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE});
    const HWND window = framed.hwnd();
    const auto inFront = [=] { return GetForegroundWindow() == window; };
    const struct {
        uint32_t command;
        std::function<bool()> result;
    } steps[] = {
        {RUVO_THUMBNAIL_SHOW_MINIMIZE, [=] { return IsIconic(window); }},
        {9, [=] { return IsIconic(window) && IsWindowVisible(window); }},
        {RUVO_THUMBNAIL_SHOW_BRING_TO_FRONT, [=] { return !IsIconic(window) && inFront(); }},
        {RUVO_THUMBNAIL_SHOW_SWITCH_TO, inFront},
        {RUVO_THUMBNAIL_SHOW_MAXIMIZE, [=] { return IsZoomed(window) && inFront(); }},
        {RUVO_THUMBNAIL_SHOW_HIDE, [=] { return !IsWindowVisible(window); }},
    };
    for (const auto& [command, result] : steps) {
        source.Run([&] { SetForegroundWindow(source.hwnd()); });
        EXPECT_EQ(ruvo_windowthumbnail_show_source_window(window, command), 1);
        EXPECT_TRUE(WaitUntil(result)) << "command " << command;
    }
    framed.Destroy();
    EXPECT_EQ(ruvo_windowthumbnail_show_source_window(window, RUVO_THUMBNAIL_SHOW_MAXIMIZE), 1);
}

}  // namespace
}  // namespace test
