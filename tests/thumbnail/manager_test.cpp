#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "tests/support/test_window.h"
#include "tests/support/wait.h"
#include "thumbnail/icon_helper.h"
#include "thumbnail/thumbnail_manager.h"
#include "thumbnail/thumbnail_proxy.h"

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

TEST(ThumbnailProxy, SavesPixelsAsATopDownBitmapFile) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ruvo-thumbnail-" + std::to_string(GetCurrentProcessId()) + ".bmp");
    const std::string name = path.string();
    const uint32_t pixels[] = {0xFF112233, 0x80445566};
    using Call = std::tuple<const char*, const uint32_t*, uint32_t, uint32_t>;
    for (const auto& [file, bits, width, height] :
         {Call{nullptr, pixels, 2, 1}, Call{name.c_str(), nullptr, 2, 1}, Call{name.c_str(), pixels, 0, 0}}) {
        EXPECT_FALSE(RuvoThumbnailProxy::SaveBmpFile(file, bits, width, height));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(RuvoThumbnailProxy::SaveBmpFile(name.c_str(), pixels, 2, 1));

    std::ifstream saved(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(saved), {}};
    saved.close();
    std::filesystem::remove(path);
    ASSERT_EQ(bytes.size(), 62u);
    const auto field = [&](size_t offset, auto value) {
        std::memcpy(&value, &bytes[offset], sizeof value);
        return value;
    };
    EXPECT_EQ(field(0, uint16_t{}), 'B' | 'M' << 8);
    EXPECT_EQ(field(2, uint32_t{}), 62u);
    EXPECT_EQ(field(6, uint32_t{}), 0u);
    EXPECT_EQ(field(10, uint32_t{}), 54u);
    EXPECT_EQ(field(14, uint32_t{}), 40u);
    EXPECT_EQ(field(18, int32_t{}), 2);
    EXPECT_EQ(field(22, int32_t{}), -1);
    EXPECT_EQ(field(26, uint16_t{}), 1);
    EXPECT_EQ(field(28, uint16_t{}), 32);
    EXPECT_EQ(field(30, uint32_t{}), uint32_t{BI_RGB});
    EXPECT_EQ(field(54, uint32_t{}), pixels[0]);
    EXPECT_EQ(field(58, uint32_t{}), pixels[1]);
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
