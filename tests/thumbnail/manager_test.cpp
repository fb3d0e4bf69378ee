#include <gmock/gmock.h>

#include <algorithm>

#include "tests/support/test_window.h"
#include "tests/support/wait.h"
#include "thumbnail/icon_helper.h"
#include "thumbnail/thumbnail_manager.h"

namespace test {
namespace {

TEST(ThumbnailManager, AHostsWindowCanBeTheMonitorWindowAndGetsItsProcedureBack) {
    TestWindow host;
    const LONG_PTR procedure = GetWindowLongPtrW(host.hwnd(), GWLP_WNDPROC);
    RuvoThumbnailManager manager;
    EXPECT_FALSE(manager.InitThumbnail(reinterpret_cast<HWND>(0x7FF0), nullptr));

    std::atomic<HWND> retitled = nullptr;
    host.Run([&] {
        EXPECT_TRUE(manager.InitThumbnail(host.hwnd(), [&](WindowStatus code, const auto& source) {
            if (code == RUVO_THUMBNAIL_STATUS_TITLE_CHANGED) {
                retitled = source->window;
            }
        }));
    });
    std::vector<RuvoThumbnailManager::SourcePtr> sources;
    manager.FindThumbnailWindows(sources);
    const int id = sources.back()->id;
    EXPECT_EQ(manager.GetThumbnailIdBySource(host.hwnd()), -1);
    manager.RegisterThumbnail(nullptr, id, L"Not its title", nullptr, nullptr);
    EXPECT_EQ(manager.GetThumbnailIdBySource(host.hwnd()), id);
    EXPECT_TRUE(WaitUntil([&] { return retitled == host.hwnd(); }));

    // Run itself needs the window's own procedure to get its messages.
    host.Run([&] { manager.UninitThumbnail(); });
    EXPECT_EQ(GetWindowLongPtrW(host.hwnd(), GWLP_WNDPROC), procedure);
}

// An export that took the proxy just before an uninit reaches the manager after it.
TEST(ThumbnailManager, OnlyWhileInitialisedItListsAndRegisters) {
    const TestWindow window;
    RuvoThumbnailManager manager;
    std::vector<RuvoThumbnailManager::SourcePtr> sources;
    EXPECT_FALSE(manager.FindThumbnailWindows(sources));

    ASSERT_TRUE(manager.InitThumbnail(nullptr, nullptr));
    ASSERT_TRUE(manager.FindThumbnailWindows(sources));
    const auto listed = std::ranges::find(sources, window.hwnd(), [](const auto& source) { return source->window; });
    ASSERT_NE(listed, sources.end());
    const int id = (*listed)->id;
    EXPECT_TRUE(manager.UninitThumbnail());

    EXPECT_FALSE(manager.FindThumbnailWindows(sources));
    EXPECT_THAT(sources, testing::IsEmpty());
    EXPECT_FALSE(manager.RegisterThumbnail(window.hwnd(), id, nullptr, nullptr, nullptr));
    EXPECT_EQ(manager.GetThumbnail(id), nullptr);
}

TEST(IconHelper, OnlyAColourIconGivesAnImage) {
    const uint16_t bits[16] = {};
    const win32::UniqueIcon monochrome(
        CreateIcon(nullptr, 16, 16, 1, 1, reinterpret_cast<const BYTE*>(bits), reinterpret_cast<const BYTE*>(bits)));
    ASSERT_TRUE(monochrome);
    UniqueImage image;
    for (HICON unusable : {HICON{}, monochrome.get(), LoadCursorW(nullptr, IDC_WAIT)}) {
        EXPECT_EQ(RuvoIconHelper::ExtractBmpBits(unusable, image), 0);
        EXPECT_FALSE(image);
    }
    EXPECT_EQ(RuvoIconHelper::ExtractBmpBits(LoadIconW(nullptr, IDI_WARNING), image), 32 * 32 * 4);
}

}  // namespace
}  // namespace test
