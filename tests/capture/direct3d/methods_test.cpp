#include <gmock/gmock.h>

#include <thread>

#include "capture/control/system_version.h"
#include "capture/methods/capture_dxgi.h"
#include "capture/methods/capture_wgc.h"
#include "tests/capture/direct3d/stand_in_test.h"
#include "tests/support/wait.h"

namespace test {
namespace {

using Pixels = std::vector<uint32_t>;
using testing::Each;

constexpr uint32_t kOpaque = 0xFF000000;
// Its top byte is 0x12 and not 0xFF, so no opaque pixel can be taken for one that was left alone.
constexpr uint32_t kUnwritten = 0x12345678;

uint8_t* Bytes(Pixels& pixels) {
    return reinterpret_cast<uint8_t*>(pixels.data());
}

// The monitor handle is the primary monitor's whatever the name says, so a config for kExtraOutput
// differs from the primary screen's only in name and size.
RuvoCaptureConfig ScreenConfig(const std::wstring& name, SIZE size) {
    RuvoCaptureConfig config;
    config.systemVersion = WIN10 + 18362;
    config.strDCDevice = name;
    config.hMonitor = MonitorFromPoint({}, MONITOR_DEFAULTTOPRIMARY);
    config.width = size.cx;
    config.height = size.cy;
    return config;
}

RuvoCaptureConfig PrimaryScreenConfig() {
    return ScreenConfig(win32::MonitorInfo(MonitorFromPoint({}, MONITOR_DEFAULTTOPRIMARY)).szDevice,
                        {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
}

class Direct3DMethods : public Direct3DStandInTest {
protected:
    Direct3DMethods() {
        // First images come late on purpose, so a single GetFrame on a new object may well bring
        // none.
        gpu.firstFrameDelayMs = 50;
        gpu.pointerMoves = true;
        gpu.acquisitionsBeforeImage = 2;
    }

    // A true result with newFrame false means that the caller's last image stands. The buffer is
    // refilled even if holdsLastImage is true, which shows whether GetFrame kept its hands off it.
    bool Duplicate(RuvoCaptureDXGI& dxgi, const RuvoCaptureConfig& config, bool holdsLastImage = false) {
        pixels.assign(config.width * config.height, kUnwritten);
        return dxgi.GetFrame(Bytes(pixels), config, holdsLastImage, newFrame);
    }

    // A new duplication's first frames may come before its first image.
    bool DuplicateOnceItComes(RuvoCaptureDXGI& dxgi, const RuvoCaptureConfig& config, bool holdsLastImage = false) {
        // newFrame is read after Duplicate has set it. Without it, the wait could end on an answer
        // that wrote nothing.
        return WaitUntil([&] { return Duplicate(dxgi, config, holdsLastImage) && newFrame; });
    }

    // IsSupported is expected to hold on each attempt, so a wait that runs into a pause after
    // failed starts fails the test even if a frame comes later.
    bool Capture(RuvoCaptureWGC& wgc, const RuvoCaptureConfig& config) {
        pixels.assign(config.width * config.height, kUnwritten);
        EXPECT_TRUE(wgc.IsSupported(config));
        wgc.UpdateCaptureConfig(config, false);
        return wgc.GetFrame(Bytes(pixels));
    }

    // A new session's first frame comes only a while after it started.
    bool CaptureOnceItComes(RuvoCaptureWGC& wgc, const RuvoCaptureConfig& config) {
        return WaitUntil([&] { return Capture(wgc, config); });
    }

    Pixels pixels;
    bool newFrame = false;
};

TEST_F(Direct3DMethods, TheGatesGoBySystemTargetAndExcludedWindows) {
    using enum RuvoCaptureType;
    // Rows next to each other differ around a limit: build 18361 against 18362 for wgc, and an
    // excluded window, which rules out both methods for a screen but not wgc for a window.
    const struct {
        uint32_t version;
        RuvoCaptureType type;
        bool excludes;
        bool dxgi;
        bool wgc;
    } cases[] = {
        {WIN8, Screen, false, false, false},         {WIN81, Screen, false, true, false},
        {WIN10 + 18361, Screen, false, true, false}, {WIN10 + 18362, Screen, false, true, true},
        {WIN10 + 18362, Screen, true, false, false}, {WIN10 + 18362, Window, true, false, true},
        {WIN10 + 18362, Window, false, false, true}, {WIN10 + 18362, Rect, false, false, false},
    };
    RuvoCaptureWGC wgc;
    // The row has to be a reference, because the trace gets its index from its address within the
    // array.
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        RuvoCaptureConfig config;
        config.systemVersion = row.version;
        config.captureType = row.type;
        // The flag serves as the count, so the list gets one window or none.
        config.excludedWindows.assign(row.excludes, GetDesktopWindow());
        EXPECT_EQ(RuvoCaptureDXGI::CanUse(config), row.dxgi);
        EXPECT_EQ(wgc.IsSupported(config), row.wgc);
    }

    // A window's picture is the window alone, at the screen's scale.
    using Method = WindowCaptureMethod;
    const struct {
        Method method;
        int divisor;  // of the frame's sides, as for a window that knows nothing of DPI on a monitor of that scale
        bool wgc;
    } windows[] = {{Method::Blt, 1, true},
                   {Method::PrintFullContent, 1, true},
                   {Method::Unobscured, 1, true},
                   {Method::Screen, 1, false},
                   {Method::ScreenCovered, 1, false},
                   {Method::ScreenCoveredMagnified, 1, false},
                   {Method::PrintFullContent, 2, false}};
    for (const auto& row : windows) {
        SCOPED_TRACE(&row - windows);
        RuvoCaptureConfig config;
        config.systemVersion = WIN10 + 18362;
        config.captureType = Window;
        config.window.method = row.method;
        config.rcInScreen = {100, 100, 500, 400};
        // A divisor of 2 makes a frame of 200 x 150 for a window that takes 400 x 300 on the
        // screen, and that mismatch alone turns the answer to false.
        config.width = 400 / row.divisor;
        config.height = 300 / row.divisor;
        EXPECT_EQ(wgc.IsSupported(config), row.wgc);
    }
}

TEST_F(Direct3DMethods, DuplicationFollowsTheMonitorAndSearchesOnceForOneOnAnotherAdapter) {
    RuvoCaptureDXGI dxgi;
    ASSERT_TRUE(DuplicateOnceItComes(dxgi, ScreenConfig(kExtraOutput, kExtraOutputSize)));
    EXPECT_THAT(pixels, Each(kOpaque | kGrey));
    // The caller claims to hold an image, but it is the other output's, so only a new one will do.
    ASSERT_TRUE(DuplicateOnceItComes(dxgi, PrimaryScreenConfig(), true));
    EXPECT_EQ(pixels.front(), kOpaque | kRed);
    EXPECT_EQ(gpu.devicesCreated, 1);

    // Counts from zero for a name that no output has. The first tick searches, and the other two
    // must fail without searching again.
    gpu.outputSearches = 0;
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_FALSE(Duplicate(dxgi, ScreenConfig(L"\\\\.\\extra", kExtraOutputSize)));
    }
    EXPECT_EQ(gpu.outputSearches, 1);
}

TEST_F(Direct3DMethods, NoNewImageStandsUnlessTheConfigurationHasJustChanged) {
    RuvoCaptureDXGI dxgi;
    RuvoCaptureConfig config = ScreenConfig(kExtraOutput, kExtraOutputSize);
    ASSERT_TRUE(DuplicateOnceItComes(dxgi, config));
    // The pointer alone may have moved, which is no new image either.
    EXPECT_TRUE(Duplicate(dxgi, config, true) && !newFrame);
    EXPECT_THAT(pixels, Each(kUnwritten));

    // The image that the caller holds belongs to the former configuration, so it must not be told
    // that this image stands.
    config.bConfigChanged = true;
    EXPECT_FALSE(Duplicate(dxgi, config, true));
    config.bConfigChanged = false;
    EXPECT_TRUE(DuplicateOnceItComes(dxgi, config, true));
}

TEST_F(Direct3DMethods, AFrameLargerThanTheOutputGetsBlackInsteadOfPaddingOrWhatLiesBeyond) {
    RuvoCaptureDXGI dxgi;
    // Two columns more reach past the end of each source row, and 100 rows more reach past the
    // last one.
    const SIZE size{kExtraOutputSize.cx + 2, kExtraOutputSize.cy + 100};
    ASSERT_TRUE(DuplicateOnceItComes(dxgi, ScreenConfig(kExtraOutput, size)));
    for (LONG i = 0; i < size.cx * size.cy; ++i) {
        const bool covered = i % size.cx < kExtraOutputSize.cx && i / size.cx < kExtraOutputSize.cy;
        ASSERT_EQ(pixels[i], kOpaque | (covered ? kGrey : kBlack)) << i;
    }
}

TEST_F(Direct3DMethods, StretchFrameResizesAlsoBetweenShapesOfEqualArea) {
    RuvoCaptureDXGI dxgi;
    Pixels source(8 * 8, kRed);
    std::fill(source.begin() + 8 * 4, source.end(), kBlue);
    // Both shapes have 512 pixels, so anything kept from the first call and matched by area alone
    // would have the wrong row length in the second.
    for (const SIZE size : {SIZE{32, 16}, SIZE{16, 32}}) {
        pixels.assign(size.cx * size.cy, kUnwritten);
        dxgi.StretchFrame(Bytes(pixels), size, Bytes(source), {8, 8});
        EXPECT_EQ(pixels.front() & ~kOpaque, kRed);
        EXPECT_EQ(pixels.back() & ~kOpaque, kBlue);
    }
    pixels.assign(4, kUnwritten);
    // An empty source must leave the target untouched.
    dxgi.StretchFrame(Bytes(pixels), {2, 2}, Bytes(source), {0, 0});
    EXPECT_THAT(pixels, Each(kUnwritten));
}

TEST_F(Direct3DMethods, SwitchToInputDesktopBringsAThreadBackFromAnotherDesktop) {
    const auto desktopName = [] {
        wchar_t name[64]{};
        GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name, sizeof name, nullptr);
        return std::wstring(name);
    };
    const std::wstring input = desktopName();
    const win32::UniqueDesktop other(CreateDesktopW(L"Elsewhere", nullptr, nullptr, 0, GENERIC_ALL, nullptr));
    // A thread of its own, since SetThreadDesktop refuses a thread that has windows, and the
    // test's thread keeps its desktop this way. The join comes before the other desktop's handle
    // is closed.
    std::thread([&] {
        ASSERT_TRUE(SetThreadDesktop(other.get()));
        EXPECT_TRUE(RuvoCaptureDXGI::SwitchToInputDesktop());
        EXPECT_EQ(desktopName(), input);
    }).join();
}

TEST_F(Direct3DMethods, AThreadInAnotherApartmentGetsNoGraphicsCaptureAndKeepsItsApartment) {
    std::thread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        EXPECT_FALSE(RuvoCaptureWGC().IsSupported(PrimaryScreenConfig()));
        // This error shows that the thread is still single-threaded. A failed call needs no
        // CoUninitialize, so the one below balances the first call.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();

        EXPECT_TRUE(RuvoCaptureWGC().IsSupported(PrimaryScreenConfig()));
        // S_OK, not S_FALSE or RPC_E_CHANGED_MODE, shows that the temporary object above left no
        // apartment behind.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CoUninitialize();
    }).join();
}

// Four failed starts in a row pause the target's capture for a back-off, or until a reset. Then it comes back.
TEST_F(Direct3DMethods, FourFailedStartsInARowPauseGraphicsCaptureForAWhileOrUntilItIsReset) {
    const RuvoCaptureConfig config = ScreenConfig(kExtraOutput, kExtraOutputSize);
    for (const bool reset : {true, false}) {
        for (const char* call : {"D3D11CreateDevice", "CreateDirect3D11DeviceFromDXGIDevice", "StartCapture"}) {
            SCOPED_TRACE(testing::Message() << call << (reset ? ", reset" : ", waited for"));
            RuvoCaptureWGC wgc;
            gpu.faults.FailEvery(call);
            // Capture itself expects IsSupported to hold, so the first three failures must not
            // pause anything. Only after the fourth does the answer turn to false.
            for (int failures = 0; failures < 4; ++failures) {
                EXPECT_FALSE(Capture(wgc, config) || wgc.IsActive());
            }
            EXPECT_FALSE(wgc.IsSupported(config));

            // The fault has to go in both cases, or the next start would fail as well.
            gpu.faults.Reset();
            if (reset) {
                wgc.ResetHolder();
            } else {
                EXPECT_TRUE(WaitUntil([&] { return wgc.IsSupported(config); }));
            }
            EXPECT_TRUE(CaptureOnceItComes(wgc, config));
        }
    }
}

TEST_F(Direct3DMethods, ANewTargetWhoseDeviceFailsDoesNotGetTheOldTargetsPicture) {
    RuvoCaptureWGC wgc;
    ASSERT_TRUE(CaptureOnceItComes(wgc, PrimaryScreenConfig()));
    gpu.faults.FailEvery("CreateDirect3D11DeviceFromDXGIDevice");
    // The object still has the primary screen's picture here. Capture has refilled the buffer, so
    // the marker in each pixel proves that none of that picture was handed out.
    EXPECT_FALSE(Capture(wgc, ScreenConfig(kExtraOutput, kExtraOutputSize)));
    EXPECT_THAT(pixels, Each(kUnwritten));
}

TEST_F(Direct3DMethods, WhatAShrunkenWindowLeavesOfItsTextureIsNotShown) {
    TestWindow window({.rect = {0, 0, 40, 40}});
    RuvoCaptureConfig config = ScreenConfig({}, {40, 40});
    config.captureType = RuvoCaptureType::Window;
    config.window.hwnd = window.hwnd();
    config.rcCapture = config.rcInScreen = {0, 0, 40, 40};
    RuvoCaptureWGC wgc;
    ASSERT_TRUE(CaptureOnceItComes(wgc, config));

    window.Move({0, 0, 20, 20});
    ShowInGraphicsCapture(window.hwnd(), Solid(kGreen));
    // The config still asks for 40 x 40 although the window is now 20 x 20.
    ASSERT_TRUE(Capture(wgc, config));
    // 400 green and 1200 black pixels make up all 1600, which leaves no room for remains of the
    // larger picture.
    EXPECT_EQ(std::ranges::count(pixels, kOpaque | kGreen), 20 * 20);
    EXPECT_EQ(std::ranges::count(pixels, kOpaque | kBlack), 40 * 40 - 20 * 20);
}

}  // namespace
}  // namespace test
