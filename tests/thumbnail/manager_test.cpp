#include <gmock/gmock.h>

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
