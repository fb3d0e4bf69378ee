/*
 * Drives the capture through its C interface and checks the delivered frames for size, colour,
 * opacity and format. The subject is a four-coloured window with its corner at (100, 100), so in a
 * frame of its rectangle a pixel has its screen coordinates less 100. Settings change while the
 * capture runs: Sees waits for a frame that matches, while FreshFrame takes a new one that must be
 * right at once. Overlays adds a white cursor and injected clicks and looks for their marks at
 * computed pixels.
 */
#include <atomic>
#include <map>

#include "tests/support/host.h"
#include "tests/support/resource_counts.h"

namespace test {
namespace {

constexpr uint32_t kAllFormats[] = {RUVO_PIXEL_FORMAT_I420, RUVO_PIXEL_FORMAT_NV12, RUVO_PIXEL_FORMAT_NV21,
                                    RUVO_PIXEL_FORMAT_BGRA};

class Pictures : public testing::Test {
protected:
    static constexpr RECT kWindow{100, 100, 420, 340};

    void StartOnTheWindowsRect() {
        ruvo_screencapture_set_target_rect(nullptr, 100, 100, 320, 240);
        ruvo_screencapture_start_capture();
        ASSERT_TRUE(host.Sees([](const Frame& frame) { return frame.HasSize(320, 240) && frame.Shows(kFourColors); }));
    }

    TestWindow window{{.rect = kWindow}};
    // Declared after the window and so destroyed before it: the capture ends while its target
    // still exists.
    Host host;
};

TEST_F(Pictures, TheDefaultTargetIsThePrimaryScreenInOpaqueBgra) {
    ruvo_screencapture_start_capture();
    // (99, 99) lies just outside the window, where the desktop is black, so a picture that is off
    // by a single pixel fails.
    EXPECT_TRUE(host.Sees([](const Frame& frame) {
        return frame.HasSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)) && frame.IsOpaque() &&
               frame.At(100, 100) == kRed && frame.At(99, 99) == kBlack && frame.Shows(kWindow, kFourColors);
    }));
}

TEST_F(Pictures, AFormatSetDuringTheCaptureAppliesAtOnceScaledOrNot) {
    StartOnTheWindowsRect();
    // A width of 0 turns scaling off whatever the height, so the frames keep 320 by 240. 640 by
    // 480 has the window's shape, so there is nothing to crop or to fill with borders.
    for (uint32_t width : {0, 640}) {
        ruvo_screencapture_set_resolution(width, 480);
        for (uint32_t format : kAllFormats) {
            ruvo_screencapture_set_capture_video_pixel_format(format);
            const Frame frame = host.FreshFrame();
            EXPECT_EQ(frame.format.pixel_format, format);
            EXPECT_EQ(frame.width(), width ? 640 : 320);
            EXPECT_TRUE(frame.Shows(kFourColors)) << frame;
        }
    }
    ruvo_screencapture_set_capture_video_pixel_format(7);
    EXPECT_EQ(host.FreshFrame().format.pixel_format, uint32_t{RUVO_PIXEL_FORMAT_BGRA});
}

TEST_F(Pictures, APictureThatIsDarkAtTheTopKeepsComingInYuv) {
    // Three black quarters must not be taken for the wholly black picture that counts as a
    // failure.
    const Quarters darkTop{kBlack, kBlack, kBlack, kGreen};
    window.SetColors(darkTop);
    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_I420);
    ruvo_screencapture_set_target_rect(nullptr, 100, 100, 320, 240);
    ruvo_screencapture_start_capture();
    ASSERT_TRUE(host.Sees(darkTop));
    host.ForgetEvents();
    EXPECT_TRUE(host.FreshFrame().Shows(darkTop));
    EXPECT_THAT(host.events().errors, testing::IsEmpty());
}

TEST_F(Pictures, AnAllBlackPictureIsErrorZero) {
    ruvo_screencapture_set_target_rect(nullptr, 600, 600, 50, 50);
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host.HearsError(RUVO_ERROR_CAPTURE_FAILED));
    EXPECT_EQ(host.events().frames, 0);
}

TEST_F(Pictures, OddSizesRoundUpForYuvOnly) {
    StartOnTheWindowsRect();
    // A value that is no format gives BGRA, and so sizes as they are.
    for (const auto& [format, even] : {std::pair{uint32_t{RUVO_PIXEL_FORMAT_BGRA}, false},
                                       {7u, false},
                                       {0u, false},
                                       {uint32_t{RUVO_PIXEL_FORMAT_NV12}, true},
                                       {uint32_t{RUVO_PIXEL_FORMAT_BGRA}, false}}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        ruvo_screencapture_set_capture_video_pixel_format(format);
        host.FreshFrame();
        // In NV12 101 by 51 becomes 102 by 52, and 1 by 1 becomes 2 by 2. BGRA comes last again to
        // show that the rounding goes away with the format.
        for (const auto& [width, height] : {std::pair{101, 51}, {1, 1}}) {
            ruvo_screencapture_set_target_rect(nullptr, 100, 100, width, height);
            const Frame frame = host.FreshFrame();
            EXPECT_TRUE(even ? frame.HasSize(width + width % 2, height + height % 2) : frame.HasSize(width, height))
                << frame;
        }
    }
    // Here the rectangle is set while BGRA is in effect and the format changes afterwards, so the
    // rounding must follow the format without a new target.
    ruvo_screencapture_set_target_rect(nullptr, 100, 100, 101, 51);
    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_NV12);
    EXPECT_TRUE(host.FreshFrame().HasSize(102, 52));

    ruvo_screencapture_set_resolution_mode(RUVO_RESOLUTION_MODE_STRETCH);
    ruvo_screencapture_set_resolution(333, 111);
    const Frame scaled = host.FreshFrame();
    EXPECT_TRUE(scaled.HasSize(334, 112) && scaled.Shows(Solid(kRed))) << scaled;
    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_BGRA);
    EXPECT_TRUE(host.FreshFrame().HasSize(333, 111));
}

TEST_F(Pictures, AResolutionWhoseFramesWouldExceed200MiBInTheFormatInEffectIsRefused) {
    StartOnTheWindowsRect();
    // 52,432,081 pixels: a little more than 200 MiB in BGRA, 75 MiB in I420.
    constexpr uint32_t kSide = 7241;
    ruvo_screencapture_set_resolution(kSide, kSide);
    Frame frame = host.FreshFrame();
    EXPECT_TRUE(frame.HasSize(320, 240) && frame.Shows(kFourColors)) << frame;
    // The format that makes each frame decides, whichever of the two was set first.
    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_I420);
    // The resolution is not set again: the size refused in BGRA was kept and applies once the
    // format allows it. 7241 is odd, so I420 rounds it up to 7242.
    EXPECT_TRUE(host.FreshFrame().HasSize(kSide + 1, kSide + 1));
    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_BGRA);
    frame = host.FreshFrame();
    EXPECT_TRUE(frame.HasSize(320, 240) && frame.Shows(kFourColors)) << frame;
    EXPECT_THAT(host.events().errors, testing::IsEmpty());
}

TEST_F(Pictures, TheResolutionModesStretchCropAndFit) {
    // A grey strip down the left eighth tells a cropped picture from a whole one.
    const TestWindow strip({.rect = {100, 100, 140, 340}, .colors = Solid(kGrey)});
    ruvo_screencapture_set_target_rect(nullptr, 100, 100, 320, 240);
    ruvo_screencapture_set_resolution(160, 240);
    ruvo_screencapture_start_capture();

    ruvo_screencapture_set_resolution_mode(RUVO_RESOLUTION_MODE_STRETCH);
    EXPECT_TRUE(host.Sees([](const Frame& frame) {
        // Halving the width makes the strip of 40 pixels 20 wide. The range from 20 to 140 is
        // centred on 80, where the window's halves meet, so its quarters match the window's.
        return frame.Shows({0, 0, 20, 240}, Solid(kGrey)) && frame.Shows({20, 0, 140, 240}, kFourColors);
    }));

    ruvo_screencapture_set_resolution_mode(RUVO_RESOLUTION_MODE_CROP);
    // The height fits already, so the middle 160 columns are kept, 80 to 240 of the source. The
    // strip ends at 40 and is cut off.
    EXPECT_TRUE(host.FreshFrame().Shows(kFourColors));

    ruvo_screencapture_set_resolution_mode(RUVO_RESOLUTION_MODE_FIT);
    const Frame fitted = host.FreshFrame();
    // The picture is halved to 160 by 120 and centred, which leaves black bars of (240 - 120) / 2
    // = 60 rows above and below.
    EXPECT_TRUE(fitted.Shows({0, 0, 160, 60}, Solid(kBlack)) && fitted.Shows({0, 180, 160, 240}, Solid(kBlack)));
    EXPECT_TRUE(fitted.Shows({0, 60, 20, 180}, Solid(kGrey)) && fitted.Shows({20, 60, 140, 180}, kFourColors));
    EXPECT_TRUE(fitted.IsOpaque());
}

TEST_F(Pictures, NoGoodPixelIsBlankedInAClippedMovedOrEnlargedYuvFrame) {
    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_I420);
    window.Move({0, 0, 320, 240});
    // Cut at the screen's origin, 400 by 300 from (-80, -60) leaves 320 by 240, just the window.
    // Its colours must then fill the frame up to the edges.
    ruvo_screencapture_set_target_rect(nullptr, -80, -60, 400, 300);
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host.Sees([](const Frame& frame) { return frame.HasSize(320, 240) && frame.Shows(kFourColors); }));

    const int right = GetSystemMetrics(SM_CXSCREEN);
    window.Move({right - 320, 100, right, 340});
    ruvo_screencapture_set_target_rect(nullptr, right - 320, 100, 400, 240);
    ruvo_screencapture_set_resolution(640, 480);
    EXPECT_TRUE(host.Sees([](const Frame& frame) { return frame.HasSize(640, 480) && frame.Shows(kFourColors); }));
}

TEST_F(Pictures, SizesThatOverflowChangeNothingAndTheCaptureRecovers) {
    StartOnTheWindowsRect();
    // 100 + INT32_MAX overflows the right or bottom edge, as does INT32_MAX + 2. The others have a
    // zero or negative size, or lie wholly off the screens.
    const int32_t refused[][4] = {{100, 100, INT32_MAX, 10}, {100, 100, 10, INT32_MAX}, {0, 0, 0, 10},
                                  {0, 0, 10, INT32_MIN},     {-5000, 0, 100, 100},      {INT32_MAX, 0, 2, 2}};
    for (const auto& [left, top, width, height] : refused) {
        EXPECT_EQ(ruvo_screencapture_set_target_rect(nullptr, left, top, width, height), 1u);
    }
    // A resolution that cannot be built leaves the frames unscaled, and keeps no memory for them.
    const size_t heap = HeapBytesInUse();
    // 32768 squared times 4 bytes is 2 to the power of 32, which wraps to 0 in 32 bits. 65536
    // squared does so even before the factor.
    for (uint32_t side : {32768u, 65536u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        ruvo_screencapture_set_resolution(side, side);
        const Frame unscaled = host.FreshFrame();
        EXPECT_TRUE(unscaled.HasSize(320, 240) && unscaled.IsOpaque()) << unscaled;
    }
    // 560,000,000 bytes in BGRA: the product fits in 32 bits, so it is the limit of 200 MiB that
    // rules this size out.
    ruvo_screencapture_set_resolution(20000, 7000);
    EXPECT_TRUE(host.FreshFrame().HasSize(320, 240));
    constexpr size_t kBookkeeping = 1 << 20;
    EXPECT_LT(HeapBytesInUse(), heap + kBookkeeping);
    ruvo_screencapture_set_resolution(0, 0);

    // No screen holds a tenth of this one.
    ruvo_screencapture_set_target_rect(nullptr, -1'000'000'000, -1'000'000'000, 2'000'000'000, 2'000'000'000);
    // The edges, at plus and minus 1,000,000,000, fit in 32 bits, so unlike the rectangles above
    // this one fails as a capture, through an error event.
    EXPECT_TRUE(host.HearsError(RUVO_ERROR_CAPTURE_FAILED));
    StartOnTheWindowsRect();
}

TEST_F(Pictures, ExcludingAWindowAsksForCompositionToGoOff) {
    StartOnTheWindowsRect();
    const TestWindow other({.rect = {600, 100, 700, 200}});
    HWND excluded = other.hwnd();
    ruvo_screencapture_set_excluded_windows(&excluded, 1, true);
    EXPECT_TRUE(host.Hears([](const Events& events) { return !events.compositions.empty(); }));
    EXPECT_TRUE(host.FreshFrame().Shows(kFourColors));

    ruvo_screencapture_set_excluded_windows(&excluded, 1, false);
    // One frame passes before the events are forgotten, so that a request already under way is not
    // counted. The next frame gives the capture a chance to ask again.
    host.FreshFrame();
    host.ForgetEvents();
    host.FreshFrame();
    EXPECT_THAT(host.events().compositions, testing::IsEmpty());
}

// A solid white square of the standard size, shown over the window.
class Overlays : public Pictures {
protected:
    static constexpr Color kWhite = 0xFFFFFF;
    static constexpr POINT kHotSpot{20, 10};

    // In a monochrome cursor a 0 bit in the first mask and a 1 bit in the second give white. At
    // one bit per pixel a mask takes 32 * 32 / 8 = 128 bytes.
    Overlays() {
        std::array<uint8_t, 32 * 32 / 8> keep{};
        auto invert = keep;
        invert.fill(0xFF);
        m_cursor = CreateCursor(nullptr, kHotSpot.x, kHotSpot.y, 32, 32, keep.data(), invert.data());
        SetClassLongPtrW(window.hwnd(), GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(m_cursor));
        PointAt(180, 160);
    }
    // The class cursor is shared by the windows of the class, so the arrow is put back for them,
    // and the pointer moves clear of the window.
    ~Overlays() override {
        SetClassLongPtrW(window.hwnd(), GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(LoadCursorW(nullptr, IDC_ARROW)));
        SetCursorPos(1000, 1000);
    }

    void PointAt(int x, int y) {
        SetCursorPos(x, y);
        // Wine reports the cursor of the foreground thread.
        window.Run([this] {
            SetForegroundWindow(window.hwnd());
            SetCursor(m_cursor);
        });
    }

    static void Click() {
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }

    static std::vector<HWND> RawInputTargets() {
        RAWINPUTDEVICE devices[4];
        UINT count = std::size(devices);
        std::vector<HWND> targets(GetRegisteredRawInputDevices(devices, &count, sizeof *devices));
        std::transform(devices, devices + targets.size(), targets.begin(),
                       [](auto device) { return device.hwndTarget; });
        return targets;
    }

private:
    HCURSOR m_cursor;
};

TEST_F(Overlays, TheCursorsHotSpotIsWhereThePointerIsAndLeavesNoTrail) {
    StartOnTheWindowsRect();
    ruvo_screencapture_set_cursor_visible(true);
    // The pointer at (180, 160) less the hot spot (20, 10) puts the square's corner at (160, 150)
    // on the screen, (60, 50) in the frame. Its 32 pixels reach to (91, 81), and the pixels just
    // outside must still be red.
    EXPECT_TRUE(host.Sees([](const Frame& frame) {
        return frame.At(60, 50) == kWhite && frame.At(91, 81) == kWhite && frame.At(59, 49) == kRed &&
               frame.At(92, 82) == kRed && frame.IsOpaque();
    }));
    PointAt(340, 280);
    EXPECT_TRUE(host.Sees([](const Frame& frame) { return frame.At(240, 180) == kWhite && frame.At(80, 60) == kRed; }));
}

TEST_F(Overlays, TheCursorExtentLimitsItToTheTargetsProgram) {
    ruvo_screencapture_set_cursor_visible(true);
    ruvo_screencapture_set_cursor_extent(RUVO_CURSOR_EXTENT_TARGET_PROGRAM);
    ruvo_screencapture_set_target_window(window.hwnd());
    ruvo_screencapture_start_capture();
    const auto showsCursor = [](const Frame& frame) { return frame.At(80, 60) == kWhite; };
    EXPECT_TRUE(host.Sees(showsCursor));

    const ForeignWindow other({.rect = {150, 130, 210, 190}});
    PointAt(180, 160);
    EXPECT_FALSE(showsCursor(host.FreshFrame()));
    ruvo_screencapture_set_cursor_extent(RUVO_CURSOR_EXTENT_EVERYWHERE);
    EXPECT_TRUE(host.Sees([&](const Frame& frame) { return frame.At(80, 60) != kRed; }));
}

TEST_F(Overlays, AClickShowsFiveGrowingRingsOnFiveFramesOfEveryTarget) {
    std::map<uint64_t, std::vector<int>> radii;
    std::atomic<size_t> complete = 0;
    // The click lands at (80, 60) in the frame. A ring crosses that row on the left at 80 -
    // radius, from x 65 for radius 15 to x 45 for radius 35. A frame with one ring adds one radius
    // to its target's list.
    host.onFrame = [&](const Frame& frame) {
        for (int radius = 15; radius <= 35; radius += 5) {
            if (frame.Shows(10, 10, kRed) && frame.At(80 - radius, 60) != kRed && frame.IsOpaque()) {
                radii[frame.key].push_back(radius);
                complete += radius == 35;
            }
        }
    };
    ruvo_screencapture_enable_click_animation(true);
    // A copy of the window's pixels never waits for its thread, which could be late for a frame and leave the last.
    ruvo_screencapture_set_capture_window_method(RUVO_WINDOW_METHOD_BITBLT);
    // One target, then the window twice under two ids.
    RuvoScreenCaptureWindowConfig twice[] = {{1, window.hwnd(), nullptr, 0}, {2, window.hwnd(), nullptr, 0}};
    for (size_t targets : {1, 2}) {
        SCOPED_TRACE(testing::Message() << targets << " targets");
        if (targets == 1) {
            StartOnTheWindowsRect();
        } else {
            ruvo_screencapture_set_extra_target_windows_and_config(twice, 2, true);
            ASSERT_TRUE(host.Sees([](const Frame& frame) { return frame.key == 2 && frame.Shows(kFourColors); }));
        }
        host.FreshFrame();
        radii.clear();
        complete = 0;
        Click();
        ASSERT_TRUE(host.Sees([&](const Frame&) { return complete >= targets; }));
        // One frame more, in which a sixth ring or a repeat would show up in the lists.
        host.FreshFrame();
        EXPECT_EQ(radii.size(), targets);
        for (const auto& [key, seen] : radii) {
            EXPECT_THAT(seen, testing::ElementsAre(15, 20, 25, 30, 35)) << "key " << key;
        }
    }
    // onFrame refers to radii and complete, which end with this function, while host belongs to
    // the fixture and lives on. The capture must therefore stop first.
    ruvo_screencapture_uninit();
}

TEST_F(Overlays, RawInputIsRegisteredOnlyForTheAnimationAndNeverOverTheHosts) {
    StartOnTheWindowsRect();
    const auto animate = [&](bool on) {
        ruvo_screencapture_enable_click_animation(on);
        host.FreshFrame();
        return RawInputTargets();
    };
    EXPECT_THAT(RawInputTargets(), testing::IsEmpty());
    EXPECT_THAT(animate(true), testing::SizeIs(1));
    EXPECT_THAT(animate(false), testing::IsEmpty());

    RAWINPUTDEVICE mouse{1, 2, RIDEV_INPUTSINK, window.hwnd()};
    ASSERT_TRUE(RegisterRawInputDevices(&mouse, 1, sizeof mouse));
    // A process has one registration per kind of device, and a later one replaces the earlier. Had
    // the animation registered a window of its own, the host's would be gone from the list.
    EXPECT_THAT(animate(true), testing::ElementsAre(window.hwnd()));
    EXPECT_THAT(animate(false), testing::ElementsAre(window.hwnd()));
    mouse = {1, 2, RIDEV_REMOVE, nullptr};
    RegisterRawInputDevices(&mouse, 1, sizeof mouse);
}

}  // namespace
}  // namespace test
