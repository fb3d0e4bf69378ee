#include <windows.h>

#include <gmock/gmock.h>
#include <shellapi.h>

#include <vector>

#include "capture/control/capture_settings.h"
#include "capture/control/geometry.h"
#include "capture/control/system_version.h"
#include "capture/control/utility.h"
#include "capture/methods/retry_back_off.h"
#include "capture/methods/scaling.h"
#include "capture/pipeline/pacing.h"
#include "tests/support/guard_page.h"

namespace {

using Sides = std::array<LONG, 4>;

Sides SidesOf(const RECT& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

TEST(Scaling, CropsFitsAndStretches) {
    const struct {
        uint32_t mode;
        SIZE source, output;
        Sides from, to;
    } cases[] = {
        {RUVO_RESOLUTION_MODE_FIT, {1920, 1080}, {1280, 1024}, {0, 0, 1920, 1080}, {0, 152, 1280, 872}},
        {99, {500, 1000}, {400, 400}, {0, 0, 500, 1000}, {100, 0, 300, 400}},
        {RUVO_RESOLUTION_MODE_FIT, {1366, 768}, {683, 384}, {0, 0, 1366, 768}, {0, 0, 683, 384}},
        {RUVO_RESOLUTION_MODE_FIT, {4000, 1}, {100, 100}, {0, 0, 4000, 1}, {0, 49, 100, 50}},
        {RUVO_RESOLUTION_MODE_CROP, {1920, 1080}, {1280, 1024}, {285, 0, 1635, 1080}, {0, 0, 1280, 1024}},
        {RUVO_RESOLUTION_MODE_CROP, {400, 400}, {200, 100}, {0, 100, 400, 300}, {0, 0, 200, 100}},
        {RUVO_RESOLUTION_MODE_STRETCH, {1000, 500}, {500, 500}, {0, 0, 1000, 500}, {0, 0, 500, 500}},
    };
    for (const auto& [mode, source, output, from, to] : cases) {
        const Scaling scaling = ScalingFor(mode, source, output);
        EXPECT_EQ(SidesOf(scaling.source), from);
        EXPECT_EQ(SidesOf(scaling.destination), to);
    }
}

TEST(Geometry, RefusesWhatDoesNotFit) {
    EXPECT_EQ(SidesOf(MakeRect(-3, 0, 101, 51, true).value()), (Sides{-3, 0, 99, 52}));
    EXPECT_TRUE(MakeRect(INT32_MIN, 0, INT32_MAX, 1, false));
    EXPECT_FALSE(MakeRect(INT32_MIN, 0, INT32_MAX, 1, true));
    EXPECT_FALSE(MakeRect(0, 1, 1, INT32_MAX, false));
    EXPECT_FALSE(MakeRect(0, 0, -1, 2, true));

    EXPECT_EQ(SurfaceBytes(1920, 1080), 8'294'400u);
    EXPECT_EQ(SurfaceBytes(-1920, -1080), 0u);
    EXPECT_EQ(SurfaceBytes(32768, 32769), 0u);

    // The frames of the largest resolutions that are delivered: 200 MiB in BGRA; 139,810,133 pixels, sides rounded up
    // to even, in YUV.
    const struct {
        int64_t width, height;
        bool yuv;
        uint64_t bytes;
    } frames[] = {{8192, 6400, false, kMaxFrameBytes},
                  {8193, 6400, false, 209'740'800},
                  {11'822, 11'826, true, 209'710'458},
                  {11'822, 11'827, true, 209'745'924},
                  {INT32_MAX, INT32_MAX, true, 6'917'529'027'641'081'856},
                  {0, 10, false, 0}};
    for (const auto& [width, height, yuv, bytes] : frames) {
        EXPECT_EQ(DeliveredFrameBytes(width, height, yuv), bytes) << width << " x " << height;
    }
}

TEST(Geometry, AScreenHoldsMoreThanATenth) {
    const ScreenArea screens[] = {{{0, 0, 1000, 1000}, true}, {{1000, 0, 2000, 1000}, false}};
    const struct {
        RECT rect;
        Sides shown;
        bool primary, crossScreen;
    } cases[] = {
        {{910, 0, 1010, 10}, {910, 0, 1000, 10}, true, false},
        {{911, 0, 1011, 10}, {911, 0, 1011, 10}, false, true},
        {{1900, -50, 2100, 50}, {1900, 0, 2000, 50}, false, false},
        {{-70000, -70000, 70000, 70000}, {}, false, false},
    };
    for (const auto& [rect, shown, primary, crossScreen] : cases) {
        const Placement placement = PlaceOnScreens(rect, screens);
        EXPECT_EQ(std::tuple(SidesOf(placement.shown), placement.primary, placement.crossScreen),
                  std::tuple(shown, primary, crossScreen));
    }
}

TEST(Geometry, TheTaskbarCutsBackTheSideItSitsOn) {
    constexpr RECT kWindow{10, 10, 990, 990};
    EXPECT_EQ(SidesOf(WithoutTaskbar(kWindow, {0, 0, 40, 1000}, ABE_LEFT)), (Sides{40, 10, 990, 990}));
    EXPECT_EQ(SidesOf(WithoutTaskbar(kWindow, {0, 0, 1000, 40}, ABE_TOP)), (Sides{10, 40, 990, 990}));
    EXPECT_EQ(SidesOf(WithoutTaskbar(kWindow, {960, 0, 1000, 1000}, ABE_RIGHT)), (Sides{10, 10, 960, 990}));
    EXPECT_EQ(SidesOf(WithoutTaskbar(kWindow, {0, 960, 1000, 1000}, ABE_BOTTOM)), (Sides{10, 10, 990, 960}));
    EXPECT_EQ(SidesOf(WithoutTaskbar(kWindow, {0, 995, 1000, 1000}, ABE_BOTTOM)), SidesOf(kWindow));
}

TEST(Pacing, ALateTickSkipsWholeIntervalsAndStaysOnItsGrid) {
    EXPECT_EQ(DeadlineAfterLateTick(1000, 100, 1099), 1100u);
    EXPECT_EQ(DeadlineAfterLateTick(1000, 100, 1199), 1100u);
    EXPECT_EQ(DeadlineAfterLateTick(1000, 100, 1250), 1200u);
}

TEST(Pacing, StatisticsComeOnceAMinute) {
    constexpr uint64_t kMs = 1'000'000;
    TickStatistics statistics;
    std::vector<std::string> lines;
    for (uint64_t start = 0; start < 130'000 * kMs; start += 100 * kMs) {
        const TickTimes tick{start, start + 7 * kMs, start + 9 * kMs, start + 10 * kMs, start + 100 * kMs};
        if (std::string line = statistics.Add(tick); !line.empty()) {
            lines.push_back(line);
        }
    }
    const std::string expected =
        "[capture] timer:99.85(ms), frames:10.02(fps), capture time:7.00(ms), callback time:2.00(ms), sleep "
        "time:90.00(ms)";
    EXPECT_THAT(lines, testing::ElementsAre(expected, expected));
}

TEST(RetryBackOff, WaitsTwiceAsLongAfterEachFailureUpToACapAndStartsOverAfterASuccess) {
    RetryBackOff backOff;
    EXPECT_FALSE(backOff.IsWaiting(0));
    uint64_t now = 5000;
    for (const uint64_t wait : {1000, 2000, 4000, 8000, 16000, 16000}) {
        SCOPED_TRACE(wait);
        backOff.Failed(now);
        // However often it is asked meanwhile.
        EXPECT_TRUE(backOff.IsWaiting(now) && backOff.IsWaiting(now + wait - 1));
        EXPECT_FALSE(backOff.IsWaiting(now + wait));
        now += wait + 300;
    }
    backOff.Succeeded();
    EXPECT_FALSE(backOff.IsWaiting(now) || backOff.HasFailed());
    backOff.Failed(now);
    EXPECT_FALSE(backOff.IsWaiting(now + 1000));
}

TEST(WindowStatus, TheMostImportantChangeWins) {
    const WindowState showing{.visible = true, .related = false, .rect = {0, 0, 10, 10}};
    WindowState now{.exists = false, .minimised = true, .maximised = true, .foreground = true, .rect = {1, 1, 9, 9}};
    const std::pair<bool WindowState::*, uint32_t> order[] = {
        {&WindowState::exists, RUVO_WINDOW_STATUS_DESTROYED},
        {&WindowState::minimised, RUVO_WINDOW_STATUS_MINIMIZED},
        {&WindowState::maximised, RUVO_WINDOW_STATUS_MAXIMIZED},
        {&WindowState::visible, RUVO_WINDOW_STATUS_HIDDEN},
        {&WindowState::foreground, RUVO_WINDOW_STATUS_ACTIVATED},
    };
    EXPECT_EQ(RelatedChange(showing, now), RUVO_WINDOW_STATUS_UNCHANGED);
    for (const auto& [field, status] : order) {
        EXPECT_EQ(StatusChange(showing, now), status);
        now.*field = showing.*field;
    }
    EXPECT_EQ(StatusChange(showing, now), RUVO_WINDOW_STATUS_MOVED);
    EXPECT_EQ(RelatedChange(showing, now), RUVO_WINDOW_STATUS_RELATED_WINDOWS_APPEARED);
}

TEST(Configuration, ChangesWithItsSourceOrSizeOnly) {
    RuvoCaptureConfig last;
    last.captureType = RuvoCaptureType::Window;
    last.rcCapture = {0, 0, 100, 100};
    const auto changes = [&](const std::function<void(RuvoCaptureConfig&)>& edit) {
        RuvoCaptureConfig config = last;
        edit(config);
        return RuvoCaptureSettings::IsCaptureConfigChanged(config, last);
    };
    EXPECT_FALSE(changes([](auto& config) { config.rcCapture = {5, 5, 105, 105}; }));
    EXPECT_TRUE(changes([](auto& config) { config.rcCapture.right = 101; }));
    EXPECT_TRUE(changes([](auto& config) { config.height = 7; }));
    EXPECT_TRUE(changes([](auto& config) { config.window.hwnd = GetDesktopWindow(); }));
    EXPECT_FALSE(changes([](auto& config) {
        config.height = 7;
        config.window.method = WindowCaptureMethod::KeepLastFrame;
    }));
}

TEST(Utility, SplitsAndKeepsEmptyParts) {
    using testing::ElementsAre;
    EXPECT_THAT(Utility::SplitString("a::b:", ":"), ElementsAre("a", "", "b", ""));
    EXPECT_THAT(Utility::SplitString("a--b", "--"), ElementsAre("a", "b"));
    EXPECT_THAT(Utility::SplitString("", ":"), ElementsAre(""));
    EXPECT_THAT(Utility::SplitString("a", ""), ElementsAre());
}

TEST(Utility, OnlyColourBytesCountAsNotBlack) {
    constexpr size_t kSize = 5 * 4;
    const test::GuardedBuffer pixels(kSize);
    Utility::MakeOpaque(pixels.data(), kSize);
    for (size_t i = 0; i < kSize; ++i) {
        const bool alpha = i % 4 == 3;
        ASSERT_EQ(pixels.data()[i], alpha ? 0xFF : 0);
        pixels.data()[i] ^= 1;
        EXPECT_EQ(Utility::HasNonBlackPixel(pixels.data(), kSize), !alpha) << i;
        pixels.data()[i] ^= 1;
    }
}

TEST(Utility, CopiesOpaqueOverAnySizeUpToItsLastByte) {
    // Sizes that end inside a pixel pair, inside a pixel, and on either.
    for (size_t size : {0, 3, 4, 7, 8, 13, 21, 24}) {
        std::vector<uint8_t> colours(size);
        for (size_t i = 0; i < size; ++i) {
            colours[i] = static_cast<uint8_t>(i + 1);
        }
        const test::GuardedBuffer from(colours.data(), size);
        const test::GuardedBuffer to(size);
        Utility::CopyOpaque(to.data(), from.data(), size);
        for (size_t i = 0; i < size; ++i) {
            const bool alpha = i % 4 == 3;
            EXPECT_EQ(to.data()[i], alpha ? 0xFF : colours[i]) << size << " bytes, byte " << i;
            EXPECT_EQ(from.data()[i], colours[i]);
        }
    }
}

TEST(SystemVersion, CodesCompareInOrderOfRelease) {
    const uint32_t cases[][4] = {{5, 1, 2600, 1060}, {6, 0, 6000, 0},    {6, 1, 7601, 1070},
                                 {6, 2, 9200, 1080}, {6, 3, 9600, 1081}, {10, 0, 22631, 110022631}};
    for (const auto& [major, minor, build, code] : cases) {
        EXPECT_EQ(Utility::SystemVersionCode("test", major, minor, build), code);
    }
}

TEST(SystemVersion, FallsBackWhenKernel32CannotBeRead) {
    SetEnvironmentVariableW(L"WINDIR", L"nowhere");
    EXPECT_EQ(Utility::GetSystemVersionByKernel32(), 0u);
    EXPECT_GE(Utility::GetSystemVersion(), WIN7);
}

}  // namespace
