#include <gmock/gmock.h>

#include <array>

#include "capture/control/system_version.h"
#include "capture/methods/capture_magnifier.h"

namespace {

TEST(MagnifierRules, TilesAreEqualAndNoLargerThanThePrimaryScreen) {
    using Tiles = std::vector<std::array<LONG, 4>>;
    constexpr RECT kPrimary{0, 0, 1920, 1080};
    const struct {
        RECT capture;
        RECT primary;
        Tiles tiles;
    } cases[] = {
        {kPrimary, kPrimary, {{0, 0, 1920, 1080}}},
        {{0, 0, 5000, 10}, kPrimary, {{0, 0, 1666, 10}, {1666, 0, 3332, 10}, {3332, 0, 4998, 10}}},
        {{-1920, -1, 1920, 1080},
         kPrimary,
         {{-1920, -1, 0, 539}, {-1920, 539, 0, 1079}, {0, -1, 1920, 539}, {0, 539, 1920, 1079}}},
        {{0, 0, 5000, 3000}, {}, {{0, 0, 5000, 3000}}},
    };
    for (const auto& [capture, primary, expected] : cases) {
        Tiles tiles;
        for (const RECT& tile : RuvoCaptureMagnifier::CaptureTiles(capture, primary)) {
            tiles.push_back({tile.left, tile.top, tile.right, tile.bottom});
        }
        EXPECT_EQ(tiles, expected);
    }
}

TEST(MagnifierRules, Windows7NeverUsesIt) {
    const RuvoCaptureMagnifier magnifier(nullptr);
    RuvoCaptureConfig config;
    config.excludedWindows = {GetDesktopWindow()};
    for (uint32_t version : {WIN7, WIN8, WIN10}) {
        config.systemVersion = version;
        EXPECT_EQ(magnifier.CanUse(config), version != WIN7) << version;
    }
}

}  // namespace
