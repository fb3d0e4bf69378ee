/*
 * Runs the whole library against a scripted service and judges by the frames that reach the host
 * whether the picture came from the service or from the desktop. A window in four colours stands
 * at a known place to mark the desktop. Each test sets up the service first, then the host, and
 * starts capture last, so the service is there to be asked from the first tick.
 */
#include "tests/support/host.h"
#include "tests/support/remote_service.h"
#include "tests/support/resource_counts.h"

namespace test {
namespace {

using enum Answer;

class Remote : public testing::Test {
protected:
    static constexpr RECT kWindow{100, 100, 420, 340};

    static bool ShowsTheDesktop(const Frame& frame) {
        return frame.Shows(kWindow, kFourColors) && frame.Shows(800, 800, kBlack);
    }

    TestWindow window{{.rect = kWindow}};
};

TEST_F(Remote, AScreenComesFromTheServiceInEveryFormatAndOtherTargetsDoNot) {
    const RemoteService service({Picture});
    Host host;
    ruvo_screencapture_set_target_rect(nullptr, 100, 100, 320, 240);
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host.Sees(kFourColors));
    ruvo_screencapture_set_target_window(window.hwnd());
    host.FreshFrame();
    // The window's first print may come a tick or more late on a busy machine; black stands in for it until then.
    EXPECT_TRUE(host.Sees(kFourColors));
    // Neither the rectangle nor the window led to a request, so the first one, numbered 1 below,
    // is for the screen.
    EXPECT_EQ(service.requestCount(), 0);

    ruvo_screencapture_stop_capture();
    ruvo_screencapture_start_capture();
    for (uint32_t format : {RUVO_PIXEL_FORMAT_BGRA, RUVO_PIXEL_FORMAT_I420, RUVO_PIXEL_FORMAT_NV21}) {
        ruvo_screencapture_set_capture_video_pixel_format(format);
        EXPECT_TRUE(host.Sees(
            [&](const Frame& frame) { return frame.format.pixel_format == format && frame.Shows(kRemoteColors); }));
    }
    EXPECT_EQ(service.request(0), "1:1920:1080");
    EXPECT_EQ(service.request(1), "2:1920:1080");
}

TEST_F(Remote, WhateverTheServiceDoesWrongTheDesktopIsCapturedAndNothingIsLeftBehind) {
    for (Answer answer : {Decline, Black, WrongSequence, MissingMapping, SmallMapping, ReservedMapping, OneField,
                          Nonsense, HugeLength, Silence, DieHoldingLock, HoldLockForEver}) {
        SCOPED_TRACE(static_cast<int>(answer));
        EXPECT_TRUE(LeavesNothingBehind([&] {
            const RemoteService service({answer});
            Host host;
            host.onFrame = [](const Frame& frame) { EXPECT_TRUE(ShowsTheDesktop(frame)) << frame; };
            ruvo_screencapture_start_capture();
            // Waiting for a request as well rules out frames that came because the service was
            // never asked.
            EXPECT_TRUE(
                host.Hears([&](const Events& events) { return events.frames >= 2 && service.requestCount() > 0; }));
            EXPECT_THAT(host.events().errors, testing::IsEmpty());
        }));
    }
}

TEST_F(Remote, AServiceThatWasGivenUpIsAskedAgainAfterAStop) {
    const RemoteService service({Nonsense, Nonsense, Nonsense, Nonsense, Nonsense, Nonsense, Picture});
    Host host;
    ruvo_screencapture_start_capture();
    ASSERT_TRUE(host.Hears([](const Events& events) { return events.frames >= 10; }));
    EXPECT_TRUE(ShowsTheDesktop(host.FreshFrame()));
    // Ten frames came but only six requests went out: the sixth broken answer ended the asking.
    // Picture, seventh in the script, is reached after the stop and start.
    EXPECT_EQ(service.requestCount(), 6);

    ruvo_screencapture_stop_capture();
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host.Sees(kRemoteColors));
}

}  // namespace
}  // namespace test
