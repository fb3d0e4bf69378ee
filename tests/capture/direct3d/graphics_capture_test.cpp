#include <dwmapi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include "tests/capture/direct3d/fixture.h"
#include "tests/support/remote_service.h"

namespace test {
namespace {

class GraphicsCapture : public Direct3DTest {
protected:
    // A few frame intervals at the host's rate, as the system takes to send a new session's first frame.
    static constexpr int kFirstFrameDelayMs = 100;

    GraphicsCapture() {
        gpu.captureKeepsChanging = true;
        gpu.firstFrameDelayMs = kFirstFrameDelayMs;
    }

    void StartOnTheWindow() {
        ruvo_screencapture_set_target_window(window.hwnd());
        Start();
        ASSERT_TRUE(host->Sees([](const Frame& frame) { return frame.HasSize(320, 240) && frame.Shows(kCaptured); }));
    }

    // Waits until every window has had a frame of the colours that the system shows of it.
    bool SeesEachFrom(const std::map<HWND, Quarters>& windows) {
        std::set<uint64_t> seen;
        return host->Sees([&](const Frame& frame) {
            const auto window = windows.find(reinterpret_cast<HWND>(frame.key));
            if (window != windows.end() && frame.Shows(window->second)) {
                seen.insert(frame.key);
            }
            return seen.size() == windows.size();
        });
    }
};

TEST_F(GraphicsCapture, CapturesAScreenAheadOfDuplicationAndLeavesTheCursorToTheSystem) {
    gpu.rowPadding = 64;
    Start();
    // Duplication steps in only until the session's first frame has come.
    ASSERT_TRUE(host->Sees(kCaptured));
    const Frame first = host->FreshFrame();
    EXPECT_TRUE(first.Shows(kCaptured)) << first;
    EXPECT_FALSE(gpu.cursorCaptured);
    gpu.acquisitionAttempts = 0;
    gpu.texturesCreated = 0;

    PointAt(180, 160);
    ruvo_screencapture_set_cursor_visible(true);
    EXPECT_TRUE(host->FreshFrame().data == first.data);
    EXPECT_TRUE(gpu.cursorCaptured);

    ShowInGraphicsCapture(nullptr, kChanged);
    EXPECT_TRUE(host->Sees(kChanged));
    EXPECT_EQ(gpu.sessionsStarted, 1);
    EXPECT_EQ(gpu.texturesCreated, 0);
    EXPECT_EQ(gpu.acquisitionAttempts, 0);

    ruvo_screencapture_stop_capture();
    EXPECT_TRUE(WaitUntil([&] { return gpu.runningSessions == 0; }));
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host->Sees(kChanged));
}

TEST_F(GraphicsCapture, WorksWhereTheCursorCannotBeSwitched) {
    gpu.hasCursorProperty = false;
    StartOnTheWindow();
    ruvo_screencapture_set_cursor_visible(true);
    EXPECT_TRUE(host->FreshFrame().Shows(kCaptured));
    EXPECT_EQ(gpu.sessionsStarted, 1);
}

TEST_F(GraphicsCapture, AFrameIsReadThirtyOneTimesAndANullOneIsNoFrame) {
    gpu.captureKeepsChanging = false;
    gpu.raisesSpuriousEvents = true;
    StartOnTheWindow();
    ASSERT_TRUE(host->Sees(kOnScreen));
    EXPECT_EQ(gpu.maps, 31);

    ShowInGraphicsCapture(window.hwnd(), kChanged);
    EXPECT_TRUE(WaitUntil([&] { return gpu.maps == 2 * 31; }));
}

TEST_F(GraphicsCapture, FollowsAWindowThatGrowsOrShrinks) {
    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_NV12);
    StartOnTheWindow();
    for (const RECT& rect : {RECT{100, 100, 700, 500}, RECT{100, 100, 260, 220}}) {
        window.Move(rect);
        EXPECT_TRUE(host->Sees([&](const Frame& frame) {
            return frame.HasSize(rect.right - rect.left, rect.bottom - rect.top) && frame.Shows(kCaptured);
        }));
    }
    EXPECT_EQ(gpu.sessionsStarted, 1);
}

TEST_F(GraphicsCapture, WhatTheSystemsPictureDoesNotCoverIsBlack) {
    // No frame of the new size arrives, so the last one is read into a larger buffer.
    gpu.captureKeepsChanging = false;
    ruvo_screencapture_set_fps(2);
    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_I420);
    StartOnTheWindow();
    window.Move({100, 100, 500, 400});
    EXPECT_TRUE(host->Sees([](const Frame& frame) {
        return frame.HasSize(400, 300) && frame.Shows({0, 0, 320, 240}, kCaptured) &&
               frame.Shows({320, 0, 400, 300}, Solid(kBlack)) && frame.Shows({0, 240, 400, 300}, Solid(kBlack));
    }));
}

TEST_F(GraphicsCapture, AnotherTargetGetsASessionOfItsOwnAndNeverTheOldPicture) {
    const TestWindow other({.rect = {500, 100, 700, 200}, .colors = kOnScreen});
    ShowInGraphicsCapture(other.hwnd(), kChanged);
    host->onFrame = [](const Frame& frame) { EXPECT_FALSE(frame.Shows(frame.width() == 320 ? kChanged : kCaptured)); };
    ruvo_screencapture_set_target_window(window.hwnd());
    ruvo_screencapture_start_capture();
    ASSERT_TRUE(host->Sees(kCaptured));
    ruvo_screencapture_set_target_window(other.hwnd());
    EXPECT_TRUE(host->Sees(kChanged));
    EXPECT_EQ(gpu.sessionsStarted, 2);
    EXPECT_EQ(gpu.runningSessions, 1);
    host.reset();
}

TEST_F(GraphicsCapture, ASessionWhoseItemClosedOrWhoseDeviceWasLostIsReplaced) {
    StartOnTheWindow();
    int sessions = 1;
    for (void (*end)() : {CloseGraphicsCaptureItems, RemoveDirect3DDevices}) {
        end();
        const Quarters& colors = sessions % 2 ? kChanged : kCaptured;
        ShowInGraphicsCapture(window.hwnd(), colors);
        EXPECT_TRUE(host->Sees(colors));
        EXPECT_EQ(gpu.sessionsStarted, ++sessions);
    }
}

// Each of several sessions ends with its item, and all of them with the device that they share.
TEST_F(GraphicsCapture, SeveralSessionsAreReplacedWhenTheirItemsCloseOrTheirDeviceIsLost) {
    const TestWindow second({.rect = {500, 100, 700, 200}, .colors = kOnScreen});
    HWND windows[] = {window.hwnd(), second.hwnd()};
    const auto bothShow = [&](const Quarters& colors) {
        ShowInGraphicsCapture(window.hwnd(), colors);
        ShowInGraphicsCapture(second.hwnd(), colors);
        return SeesEachFrom({{window.hwnd(), colors}, {second.hwnd(), colors}});
    };
    ruvo_screencapture_set_extra_target_windows(windows, 2, true);
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(bothShow(kCaptured));
    int sessions = 2;
    for (void (*end)() : {CloseGraphicsCaptureItems, RemoveDirect3DDevices, CloseGraphicsCaptureItems}) {
        end();
        sessions += 2;
        EXPECT_TRUE(bothShow(sessions % 4 ? kCaptured : kChanged));
        EXPECT_EQ(gpu.sessionsStarted, sessions);
        EXPECT_EQ(gpu.runningSessions, 2);
    }
    host.reset();
    EXPECT_EQ(gpu.runningSessions, 0);
}

TEST_F(GraphicsCapture, ASessionThatIsNoLongerWantedEndsOnTheThirtyFirstPassAtFifteenFramesASecond) {
    int idlePasses = 0;
    std::atomic<bool> unwanted = false;
    host->onFrame = [&](const Frame& frame) { idlePasses += unwanted && IsFromGdi(frame) && gpu.runningSessions == 1; };
    ruvo_screencapture_set_fps(15);
    ruvo_screencapture_set_target_window(window.hwnd());
    ruvo_screencapture_start_capture();
    ASSERT_TRUE(host->Sees(kCaptured));
    unwanted = true;
    ruvo_screencapture_enable_efficient_way_when_capturing_screen(false);
    EXPECT_TRUE(WaitUntil([&] { return gpu.runningSessions == 0; }));
    host.reset();
    EXPECT_EQ(idlePasses, 30);
}

TEST_F(GraphicsCapture, EachOfSeveralWindowsKeepsOneSessionForAsLongAsItIsATarget) {
    const TestWindow second({.rect = {500, 100, 700, 200}, .colors = kOnScreen});
    const TestWindow third({.rect = {100, 400, 300, 500}, .colors = kOnScreen});
    ShowInGraphicsCapture(second.hwnd(), kChanged);
    ShowInGraphicsCapture(third.hwnd(), Solid(kYellow));
    HWND windows[] = {window.hwnd(), second.hwnd(), third.hwnd()};
    const Quarters colors[] = {kCaptured, kChanged, Solid(kYellow)};
    const auto firstOf = [&](int count) {
        std::map<HWND, Quarters> shown;
        for (int i = 0; i < count; ++i) {
            shown[windows[i]] = colors[i];
        }
        return shown;
    };

    int started = 0;
    for (const int count : {2, 3}) {
        SCOPED_TRACE(count);
        ruvo_screencapture_set_extra_target_windows(windows, count, true);
        ruvo_screencapture_start_capture();
        EXPECT_TRUE(SeesEachFrom(firstOf(count)));
        host->FreshFrame();
        EXPECT_EQ(gpu.sessionsStarted, started += count);
        EXPECT_EQ(gpu.runningSessions, count);
        if (count == 2) {
            ruvo_screencapture_stop_capture();
            EXPECT_TRUE(WaitUntil([&] { return gpu.runningSessions == 0; }));
        }
    }

    // A window that leaves the targets takes its session along, and one that comes back starts another.
    ruvo_screencapture_set_extra_target_windows(&windows[1], 1, false);
    EXPECT_TRUE(WaitUntil([&] { return gpu.runningSessions == 2; }));
    ruvo_screencapture_set_extra_target_windows(&windows[1], 1, true);
    EXPECT_TRUE(SeesEachFrom(firstOf(3)));
    EXPECT_EQ(gpu.sessionsStarted, started + 1);

    host.reset();
    EXPECT_EQ(gpu.runningSessions, 0);
}

// The system's picture of a window is its visible frame, four quarters here. This tells whether a frame shows the part
// of it that lies at `shown` on the screen: the quarters where they are, black where the picture does not reach.
bool ShowsPartOfThePicture(const Frame& frame, const RECT& shown, HWND window, const Quarters& picture) {
    RECT item{};
    DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &item, sizeof item);
    const POINT middle{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    constexpr int kSteps = 12;
    constexpr int kMargin = 3;  // from where the colour changes
    const auto nearAnEdge = [](LONG at, std::initializer_list<LONG> edges) {
        return std::ranges::any_of(edges, [&](LONG edge) { return std::abs(at - edge) < kMargin; });
    };
    for (int i = 0; i <= kSteps; ++i) {
        for (int j = 0; j <= kSteps; ++j) {
            const int x = std::min<int>(frame.width() - 1, frame.width() * i / kSteps);
            const int y = std::min<int>(frame.height() - 1, frame.height() * j / kSteps);
            const POINT on{shown.left + x, shown.top + y};
            if (nearAnEdge(on.x, {item.left, middle.x, item.right}) ||
                nearAnEdge(on.y, {item.top, middle.y, item.bottom})) {
                continue;
            }
            const bool inside = PtInRect(&item, on);
            const Color expected = inside ? picture[(on.y < middle.y ? 0 : 2) + (on.x < middle.x ? 0 : 1)] : kBlack;
            if (!frame.Shows(x, y, expected)) {
                return false;
            }
        }
    }
    return true;
}

// A window's frame shows what its mode asks for: the client area, or the part of it that the host named, taken from
// where it lies in the system's picture. A mode that asks for the screen over the window gets the screen.
TEST_F(GraphicsCapture, AWindowGetsThePartOfThePictureThatItsModeAsksForAndTheScreenModeTheScreen) {
    constexpr int kFrames = 20;
    const TestWindow framed(
        {.rect = {100, 100, 500, 400}, .colors = kOnScreen, .style = WS_OVERLAPPEDWINDOW | WS_VISIBLE});
    RECT client{};
    GetClientRect(framed.hwnd(), &client);
    MapWindowPoints(framed.hwnd(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    const LONG clientHeight = client.bottom - client.top;
    const RECT bottomHalf{client.left, client.top + clientHeight / 2, client.right, client.bottom};
    const struct {
        const char* name;
        uint32_t mode;
        bool byRectangle;
        RECT shown;
    } cases[] = {{"client area", RUVO_WINDOW_MODE_CLIENT_AREA, false, client},
                 {"bottom half by rectangle", RUVO_WINDOW_MODE_AUTOMATIC, true, bottomHalf}};
    for (const auto& [name, mode, byRectangle, shown] : cases) {
        SCOPED_TRACE(name);
        Init();
        ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_BGRA);  // of any size
        ruvo_screencapture_set_target_window_mode(mode);
        if (byRectangle) {
            ruvo_screencapture_set_capture_window_method(RUVO_WINDOW_METHOD_BITBLT);
            ruvo_screencapture_set_target_window_rect(0, clientHeight / 2, client.right - client.left,
                                                      clientHeight - clientHeight / 2);
        }
        ruvo_screencapture_set_target_window(framed.hwnd());
        // The frame of a program that knows nothing of DPI has even sides.
        const auto isRight = [&](const Frame& frame) {
            return std::abs(frame.width() - (shown.right - shown.left)) <= 1 &&
                   std::abs(frame.height() - (shown.bottom - shown.top)) <= 1 &&
                   ShowsPartOfThePicture(frame, shown, framed.hwnd(), kCaptured);
        };
        ruvo_screencapture_start_capture();
        ASSERT_TRUE(host->Sees(isRight));
        for (int frame = 0; frame < kFrames; ++frame) {
            const Frame next = host->FreshFrame();
            ASSERT_TRUE(isRight(next)) << next;
        }
    }

    // What lies over the window is in the screen's picture, never in the system's picture of the window.
    const TestWindow over({.rect = {300, 250, 450, 350}, .colors = Solid(kYellow), .exStyle = WS_EX_TOPMOST});
    Init();
    ruvo_screencapture_set_target_window_mode(RUVO_WINDOW_MODE_SCREEN);
    ruvo_screencapture_set_target_window(framed.hwnd());
    ruvo_screencapture_start_capture();
    RECT window{};
    GetWindowRect(framed.hwnd(), &window);
    for (int frame = 0; frame < kFrames; ++frame) {
        const Frame next = host->FreshFrame();
        ASSERT_TRUE(next.Shows(375 - window.left, 300 - window.top, kYellow) &&
                    next.Shows(client.left + 20 - window.left, client.top + 20 - window.top, kGrey))
            << frame << ": " << next;
    }
    EXPECT_EQ(gpu.sessionsStarted, 2);
}

// The system refuses to capture some windows, for a while or for good. Meanwhile GDI captures, and the system is asked
// again only after a back-off that doubles from a second, which also bounds what is logged of it.
TEST_F(GraphicsCapture, AWindowThatTheSystemRefusesIsAskedForAgainOnlyAfterABackOff) {
    gpu.faults.FailEvery("CreateForWindow");
    ruvo_screencapture_set_target_window(window.hwnd());
    Start();
    ASSERT_TRUE(host->Sees(IsFromGdi));
    ExpectGdiAndAtMostOneAttemptASecond(gpu.windowItemRequests);

    gpu.faults.Reset();
    EXPECT_TRUE(host->Sees(kCaptured));
}

// Posts to itself for every message that it takes, until it is told to stop.
std::atomic<bool> g_keepsPosting = false;

LRESULT CALLBACK KeepPosting(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_APP) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (g_keepsPosting) {
        PostMessageW(window, WM_APP, 0, 0);
    }
    return 0;
}

// The session's events come through the capture thread's messages. Whatever keeps that queue from running dry, here a
// window that a host made there from its frame callback, the events still come and an uninit comes back. (A timer of
// that thread waits for a moment when no message is posted, as it does everywhere, so the first frame comes before.)
TEST_F(GraphicsCapture, ASourceThatKeepsPostingToTheCaptureThreadHoldsUpNeitherFramesNorUninit) {
    g_keepsPosting = true;
    // From the session's first frame on.
    host->onFrame = [made = false](const Frame& frame) mutable {
        if (frame.Shows(kCaptured) && !std::exchange(made, true)) {
            const HWND source =
                CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
            SetWindowLongPtrW(source, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeepPosting));
            PostMessageW(source, WM_APP, 0, 0);
        }
    };
    ruvo_screencapture_set_target_window(window.hwnd());
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host->Sees(kCaptured));
    ShowInGraphicsCapture(window.hwnd(), kChanged);
    EXPECT_TRUE(host->Sees(kChanged));

    // Waited for with a deadline, so that a capture thread that spins ends in a failure and not in a hang.
    std::atomic<bool> uninitialised = false;
    std::thread uninit([&] {
        host.reset();
        uninitialised = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return uninitialised.load(); }));
    // The window ends with the capture thread.
    g_keepsPosting = false;
    uninit.join();
}

TEST_F(GraphicsCapture, StepsInForAScreenThatTheRemoteServiceDeclines) {
    const RemoteService service({Answer::Picture, Answer::Decline});
    EXPECT_TRUE(Start().Shows(kRemoteColors));
    EXPECT_TRUE(host->Sees(kCaptured));
    host.reset();
}

TEST_F(GraphicsCapture, DuplicationStepsInForAScreen) {
    gpu.faults.FailEvery("CreateForMonitor");
    Start();
    EXPECT_TRUE(host->Sees(kDuplicated));
}

TEST_F(GraphicsCapture, EveryFailingCallEndsInGdisPicture) {
    const auto change = [this](const Quarters& colors) {
        ShowInGraphicsCapture(window.hwnd(), colors);
        // A session that was begun without a dispatcher queue never hears of a frame. The next one has to.
        if (gpu.faults.failed() && gpu.faults.failed() == std::string("CreateDispatcherQueueController")) {
            ruvo_screencapture_stop_capture();
            ruvo_screencapture_set_target_window(window.hwnd());
            ruvo_screencapture_start_capture();
        }
    };
    EXPECT_THAT(FailEachCallInTurn(window.hwnd(), change, {}),
                testing::IsSupersetOf({"IsApiContractPresentByMajor", "CreateDirect3D11DeviceFromDXGIDevice",
                                       "CreateForWindow", "StartCapture", "TryGetNextFrame", "Map"}));
}

TEST_F(GraphicsCapture, CallsThatFailDuringASessionEndInGdisPictureToo) {
    StartOnTheWindow();
    gpu.faults.FailEvery("Recreate");
    window.Move({100, 100, 500, 400});
    EXPECT_TRUE(host->Sees(kOnScreen));
    gpu.faults.Reset();
    EXPECT_TRUE(host->Sees(kCaptured));

    gpu.faults.FailEvery("put_IsCursorCaptureEnabled");
    ruvo_screencapture_set_cursor_visible(true);
    EXPECT_TRUE(host->Sees([](const Frame& frame) { return frame.Shows(10, 10, kGrey); }));

    window.Move(kWindow);
    for (const char* call : {"IClosable", "Close"}) {
        gpu.faults.FailEvery(call);
        Init();
        StartOnTheWindow();
        host.reset();
        EXPECT_STREQ(gpu.faults.failed(), call);
        ExpectNothingHeld();
    }
}

}  // namespace
}  // namespace test
