#include <cstddef>
#include <cstring>

#include "tests/support/resource_counts.h"
#include "tests/thumbnail/picker.h"

namespace test {
namespace {

// Hosts built against other headers read the records at these offsets.
static_assert(offsetof(ThumbnailImage, height) == 4 && offsetof(ThumbnailImage, size) == 12 &&
              offsetof(ThumbnailImage, bits) == 16);
static_assert(offsetof(ThumbnailWindowInfo, hwnd) == 8 && offsetof(ThumbnailWindowInfo, title) == 16 &&
              offsetof(ThumbnailWindowInfo, icon) == 272 && offsetof(ThumbnailWindowInfo, snapshot) == 280 &&
              offsetof(ThumbnailWindowInfo, is_screen) == 288 && offsetof(ThumbnailWindowInfo, dwm_enabled) == 289);

using Listing = Picker;

constexpr int kIconSide = 32;

// Gives the executable an icon whose quarters have these pixels, and whose mask leaves out the last quarter.
auto WithIcon(const std::array<uint32_t, 4>& quarters) {
    return [=](const std::wstring& program) {
        struct {
            BITMAPINFOHEADER header{sizeof header, kIconSide, 2 * kIconSide, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            uint32_t pixels[kIconSide][kIconSide];  // both from the bottom up
            uint16_t mask[kIconSide][2];
        } icon;
        for (int row = 0; row < kIconSide; ++row) {
            const bool lower = row < kIconSide / 2;
            for (int x = 0; x < kIconSide; ++x) {
                icon.pixels[row][x] = quarters[2 * lower + (x >= kIconSide / 2)];
            }
            icon.mask[row][0] = 0;
            icon.mask[row][1] = lower ? 0xFFFF : 0;
        }
        // A directory of one icon, then its entry: size, planes, depth, bytes and resource number.
        WORD group[] = {0, 1, 1, MAKEWORD(kIconSide, kIconSide), 0, 1, 32, sizeof icon, 0, 1};

        const HANDLE update = BeginUpdateResourceW(program.c_str(), FALSE);
        EXPECT_TRUE(UpdateResourceW(update, RT_ICON, MAKEINTRESOURCEW(1), 0, &icon, sizeof icon));
        EXPECT_TRUE(UpdateResourceW(update, RT_GROUP_ICON, MAKEINTRESOURCEW(1), 0, group, sizeof group));
        EXPECT_TRUE(EndUpdateResourceW(update, FALSE));
    };
}

// The pixel in the middle of each quarter, with its alpha.
std::array<uint32_t, 4> QuartersOf(const Frame& icon) {
    std::array<uint32_t, 4> pixels{};
    EXPECT_TRUE(icon.HasSize(kIconSide, kIconSide)) << icon;
    for (size_t i = 0; i < pixels.size() && icon.HasSize(kIconSide, kIconSide); ++i) {
        const size_t x = kIconSide / 4 + i % 2 * kIconSide / 2;
        const size_t y = kIconSide / 4 + i / 2 * kIconSide / 2;
        std::memcpy(&pixels[i], &icon.data[4 * (y * kIconSide + x)], 4);
    }
    return pixels;
}

void ExpectNoThumbnailService(HWND window) {
    uint32_t count = 7;
    EXPECT_EQ(ruvo_windowthumbnail_find_windows(&count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ruvo_windowthumbnail_find_windows(nullptr), nullptr);
    EXPECT_EQ(ruvo_windowthumbnail_register(window, 1001, nullptr, nullptr), 0);
    EXPECT_EQ(ruvo_windowthumbnail_update(1001, nullptr, nullptr), 0);
    EXPECT_EQ(ruvo_windowthumbnail_unregister(1001), 0);
    EXPECT_EQ(ruvo_windowthumbnail_show_source_window(window, RUVO_THUMBNAIL_SHOW_HIDE), 0);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(ruvo_windowthumbnail_window_checkStatus(0), 1);
    ruvo_windowthumbnail_find_windows_async(1);
    ruvo_windowthumbnail_free_windows(nullptr, 3);
}

// The first test of the program, so that it begins before any init.
TEST(WithoutInit, TheExportsDoNothingButFreeAList) {
    const TestWindow window;
    ExpectNoThumbnailService(window.hwnd());

    ruvo_screencapture_init();
    EXPECT_EQ(ruvo_windowthumbnail_find_windows(nullptr), nullptr);
    uint32_t count = 0;
    ThumbnailWindowInfo* const list = ruvo_windowthumbnail_find_windows(&count);
    ruvo_screencapture_uninit();
    ExpectNoThumbnailService(window.hwnd());

    ASSERT_EQ(count, 2u);
    const size_t snapshotBytes = list[0].snapshot->size + list[1].snapshot->size;
    const size_t before = HeapBytesInUse();
    ruvo_windowthumbnail_free_windows(list, count);
    EXPECT_LT(HeapBytesInUse(), before - snapshotBytes * 3 / 4);
}

TEST_F(Listing, ScreensComeFirstThenWindowsFromTheTopUnderRisingIds) {
    const TestWindow desktop(DesktopWindow());
    const TestWindow lower({.title = L"Gr\u00FC\u00DFe"});
    const TestWindow upper({.title = std::wstring(150, L'\u00E9')});
    std::string cutTitle;
    while (cutTitle.size() < 255) {
        cutTitle += "\xC3\xA9";
    }
    cutTitle.resize(255);

    const auto is = [](uint32_t id, HWND window, const std::string& title, bool isScreen) {
        return testing::FieldsAre(id, window, title, testing::_, testing::_, isScreen, true);
    };
    const std::string screen = ScreenTitle(1, ruvo_screencapture_get_window_screen(nullptr));
    const auto expectListFrom = [&](uint32_t id) {
        EXPECT_THAT(ListSources(), testing::ElementsAre(is(id, desktop.hwnd(), screen, true),
                                                        is(id + 1, upper.hwnd(), cutTitle, false),
                                                        is(id + 2, lower.hwnd(), "Gr\xC3\xBC\xC3\x9F\x65", false)));
    };
    expectListFrom(1001);
    expectListFrom(1004);
    ruvo_screencapture_uninit();
    ruvo_screencapture_init();
    expectListFrom(1001);
}

TEST_F(Listing, SnapshotsShowTheWholeSourceWhateverLiesOverAWindow) {
    const TestWindow covered({.rect = {100, 100, 200, 500}});
    TestWindow minimised({.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE});
    minimised.Show(SW_MINIMIZE);
    // Wine prints nothing of another process's window.
    const ForeignWindow undrawn;
    const Quarters reversed{kYellow, kBlue, kGreen, kRed};
    const TestWindow cover({.rect = DesktopWindow().rect, .colors = reversed, .exStyle = WS_EX_TOPMOST});

    const std::vector<Source> sources = ListSources();
    EXPECT_TRUE(sources.at(0).snapshot.Shows(reversed)) << sources[0].snapshot;
    EXPECT_TRUE(Find(sources, covered.hwnd()).snapshot.Shows(kFourColors));
    EXPECT_THAT(Find(sources, minimised.hwnd()).snapshot.data, testing::IsEmpty());
    EXPECT_THAT(Find(sources, undrawn.hwnd()).snapshot.data, testing::IsEmpty());
}

TEST_F(Listing, AnIconKeepsItsAlphaOrGetsItFromItsMask) {
    const ForeignWindow masked({}, L"masked_icon.exe", WithIcon({kRed, kGreen, kBlue, 0}));
    const ForeignWindow blended({}, L"blended_icon.exe", WithIcon({0xFFD02020, 0x80FF00FF, 0x00FFFFFF, 0xFF2040D0}));
    const ForeignWindow plain;
    const TestWindow own;

    const std::vector<Source> sources = ListSources();
    EXPECT_THAT(QuartersOf(Find(sources, masked.hwnd()).icon),
                testing::ElementsAre(0xFFD02020, 0xFF20C040, 0xFF2040D0, 0));
    EXPECT_THAT(QuartersOf(Find(sources, blended.hwnd()).icon),
                testing::ElementsAre(0xFFD02020, 0x80800080, 0, 0xFF2040D0));
    EXPECT_THAT(Find(sources, plain.hwnd()).icon.data, testing::IsEmpty());
    EXPECT_THAT(Find(sources, own.hwnd()).icon.data, testing::IsEmpty());

    const ForeignWindow later({}, L"later_icon.exe", WithIcon({kGreen, kGreen, kGreen, 0}));
    EXPECT_EQ(QuartersOf(Hears(RUVO_THUMBNAIL_STATUS_ADDED, later.hwnd()).icon)[0], 0xFF20C040);
}

TEST(Leaks, ListingsReportsAndInitsLeaveNothingBehind) {
    const ForeignWindow foreign({}, L"masked_icon.exe", WithIcon({kRed, kGreen, kBlue, 0}));
    const TestWindow own;
    const auto round = [&] {
        ruvo_screencapture_init();
        ruvo_windowthumbnail_reg_window_status_change_notify([](uint32_t, ThumbnailWindowInfo*, void*) {}, nullptr);
        ListSources();
        for (const Source& source : ListSources()) {
            ruvo_windowthumbnail_register(own.hwnd(), source.id, nullptr, nullptr);
            ruvo_windowthumbnail_unregister(source.id);
        }
        // Reports both windows as added again, with their pictures.
        Poll();
        ruvo_screencapture_uninit();
    };
    EXPECT_TRUE(LeavesNothingBehind(round));

    constexpr size_t kRounds = 10;
    constexpr size_t kQuarterOfAnIcon = kIconSide * kIconSide;
    const size_t before = HeapBytesInUse();
    for (size_t i = 0; i < kRounds; ++i) {
        round();
    }
    EXPECT_LT(HeapBytesInUse(), before + kRounds * kQuarterOfAnIcon);
}

}  // namespace
}  // namespace test
