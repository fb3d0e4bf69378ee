#include <gmock/gmock.h>

#include <array>

#include "capture/control/system_version.h"
#include "capture/methods/capture_magnifier.h"
#include "tests/support/stand_ins/magnification.h"
#include "tests/support/test_window.h"
#include "tests/support/wait.h"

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

// The control renders each tile only when it is asked for the next, so that a render comes while the next capture
// waits for its own, of another rectangle of the same size.
TEST(MagnifierRules, ARenderTooLateForItsCaptureIsNotTakenForTheNextAndDoesNotEndTheMethod) {
    constexpr RECT kLeft{100, 100, 420, 340};
    constexpr RECT kRight{500, 100, 820, 340};
    test::MagnifierStandIn& standIn = *test::Magnifier();
    const test::TestWindow left({.rect = kLeft, .colors = test::Solid(test::kRed)});
    const test::TestWindow right({.rect = kRight, .colors = test::Solid(test::kBlue)});
    const auto configFor = [](const RECT& rect) {
        RuvoCaptureConfig config;
        config.systemVersion = WIN10;
        config.rcInScreen = rect;
        config.width = rect.right - rect.left;
        config.height = rect.bottom - rect.top;
        config.rcPrimary = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        config.excludedWindows = {GetDesktopWindow()};
        return config;
    };
    const RuvoCaptureConfig onLeft = configFor(kLeft);
    const RuvoCaptureConfig onRight = configFor(kRight);
    RuvoCaptureMagnifier magnifier(nullptr);
    std::vector<uint32_t> pixels(static_cast<size_t>(onLeft.width) * onLeft.height);
    const auto capture = [&](const RuvoCaptureConfig& config) {
        return magnifier.GetFrame(reinterpret_cast<uint8_t*>(pixels.data()), config);
    };
    constexpr uint32_t kOpaque = 0xFF000000;

    standIn.rendersOnNextRequest = true;
    EXPECT_FALSE(capture(onLeft));
    EXPECT_FALSE(capture(onRight));
    EXPECT_EQ(std::ranges::count(pixels, kOpaque | test::kRed), 0);

    standIn.rendersOnNextRequest = false;
    EXPECT_TRUE(magnifier.CanUse(onRight));
    EXPECT_TRUE(capture(onRight) && std::ranges::count(pixels, kOpaque | test::kBlue) == std::ssize(pixels));
}

// A capture in two tiles, of which the control leaves one unrendered, is no picture: half of it would be black. A
// control that keeps leaving captures unrendered, as it does while the workstation is locked, costs every tick the wait
// for it; so it is left alone for a back-off, and tried again, anew, until it renders once more. That holds whether it
// had delivered pictures before or not.
TEST(MagnifierRules, ATileThatNeverCameMakesNoPictureAndAControlThatKeepsMissingIsTriedAgainLater) {
    constexpr RECT kArea{100, 100, 420, 340};
    test::MagnifierStandIn& standIn = *test::Magnifier();
    const test::TestWindow window({.rect = kArea, .colors = test::Solid(test::kRed)});
    RuvoCaptureConfig config;
    config.systemVersion = WIN10;
    config.rcInScreen = kArea;
    config.width = kArea.right - kArea.left;
    config.height = kArea.bottom - kArea.top;
    config.rcPrimary = {0, 0, config.width / 2, config.height};  // so that the capture takes two tiles
    config.excludedWindows = {GetDesktopWindow()};
    std::vector<uint32_t> pixels(static_cast<size_t>(config.width) * config.height);
    constexpr uint32_t kOpaque = 0xFF000000;
    const auto allRed = [&] { return std::ranges::count(pixels, kOpaque | test::kRed) == std::ssize(pixels); };

    for (const bool deliveredBefore : {true, false}) {
        SCOPED_TRACE(deliveredBefore ? "after pictures" : "from the first capture on");
        RuvoCaptureMagnifier magnifier(nullptr);
        const auto capture = [&] { return magnifier.GetFrame(reinterpret_cast<uint8_t*>(pixels.data()), config); };
        if (deliveredBefore) {
            ASSERT_TRUE(capture() && allRed());
            standIn.requestsLeftUnrendered = 1;
            EXPECT_FALSE(capture());
            EXPECT_TRUE(capture() && allRed());
        }

        standIn.requestsLeftUnrendered = 1'000'000;
        for (int missed = 0; missed < 10; ++missed) {
            EXPECT_FALSE(capture());
        }
        // Without a wait, and without asking the control.
        const int requests = standIn.requests;
        const ULONGLONG start = GetTickCount64();
        int captures = 0;
        bool offeredAndFailing = true;
        for (; offeredAndFailing && (captures < 200 || GetTickCount64() - start < 2500); ++captures) {
            offeredAndFailing = magnifier.CanUse(config) && !capture();
            Sleep(1);
        }
        EXPECT_TRUE(offeredAndFailing);
        const auto seconds = static_cast<int>((GetTickCount64() - start) / 1000);
        // A try after one second, then after two, four and so on, each of both tiles at the most.
        EXPECT_LE(standIn.requests - requests, 2 * (seconds + 1)) << captures << " captures";

        standIn.requestsLeftUnrendered = 0;
        EXPECT_TRUE(test::WaitUntil([&] { return magnifier.CanUse(config) && capture() && allRed(); }));
    }
    standIn.requestsLeftUnrendered = 0;
}

}  // namespace
