#include "tests/capture/direct3d/fixture.h"
#include "tests/support/remote_service.h"

namespace test {
namespace {

class GraphicsCapture : public Direct3DTest {
protected:
    GraphicsCapture() { gpu.captureKeepsChanging = true; }

    void StartOnTheWindow() {
        ruvo_screencapture_set_target_window(window.hwnd());
        const Frame first = Start();
        ASSERT_TRUE(first.HasSize(320, 240) && first.Shows(kCaptured)) << first;
    }
};

TEST_F(GraphicsCapture, CapturesAScreenAheadOfDuplicationAndLeavesTheCursorToTheSystem) {
    gpu.rowPadding = 64;
    const Frame first = Start();
    EXPECT_TRUE(first.Shows(kCaptured)) << first;
    EXPECT_FALSE(gpu.cursorCaptured);

    PointAt(180, 160);
    ruvo_screencapture_set_cursor_visible(true);
    EXPECT_TRUE(host->FreshFrame().data == first.data);
    EXPECT_TRUE(gpu.cursorCaptured);

    ShowInGraphicsCapture(nullptr, kChanged);
    EXPECT_TRUE(host->Sees(kChanged));
    EXPECT_EQ(gpu.sessionsStarted, 1);
    EXPECT_EQ(gpu.texturesCreated, 1);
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
    host->onFrame = [](const Frame& frame) { EXPECT_TRUE(frame.Shows(frame.width() == 320 ? kCaptured : kChanged)); };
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

TEST_F(GraphicsCapture, ASessionThatIsNoLongerWantedEndsOnTheThirtyFirstPassAtFifteenFramesASecond) {
    int idlePasses = 0;
    host->onFrame = [&](const Frame& frame) { idlePasses += IsFromGdi(frame) && gpu.runningSessions == 1; };
    ruvo_screencapture_set_fps(15);
    ruvo_screencapture_set_target_window(window.hwnd());
    ruvo_screencapture_start_capture();
    ASSERT_TRUE(host->Sees(kCaptured));
    ruvo_screencapture_enable_efficient_way_when_capturing_screen(false);
    EXPECT_TRUE(WaitUntil([&] { return gpu.runningSessions == 0; }));
    host.reset();
    EXPECT_EQ(idlePasses, 30);
}

TEST_F(GraphicsCapture, StepsInForAScreenThatTheRemoteServiceDeclines) {
    const RemoteService service({Answer::Picture, Answer::Decline});
    EXPECT_TRUE(Start().Shows(kRemoteColors));
    EXPECT_TRUE(host->Sees(kCaptured));
    EXPECT_EQ(gpu.acquisitionAttempts, 0);
    host.reset();
}

TEST_F(GraphicsCapture, DuplicationStepsInForAScreen) {
    gpu.faults.FailEvery("CreateForMonitor");
    EXPECT_TRUE(Start().Shows(kDuplicated));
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
