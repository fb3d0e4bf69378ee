#include "tests/capture/direct3d/fixture.h"

namespace test {
namespace {

class Duplication : public Direct3DTest {
protected:
    Duplication() { gpu.hasCaptureContract = false; }
};

TEST_F(Duplication, DeliversTheDesktopAndItsChangesThroughOneStagingTexture) {
    Start();
    const Frame first = FirstShowing(kDuplicated);
    EXPECT_TRUE(first.HasSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    EXPECT_TRUE(first.Shows(kDuplicated) && first.IsOpaque()) << first;
    EXPECT_EQ(first.At(first.width() - 1, first.height() - 1), kDuplicated[3]);
    ShowOnDuplicatedDesktop(kChanged);
    EXPECT_TRUE(host->Sees(kChanged));
    EXPECT_EQ(gpu.texturesCreated, 1);

    ruvo_screencapture_stop_capture();
    EXPECT_TRUE(WaitUntil([&] { return gpu.liveObjects == 0; }));
}

TEST_F(Duplication, AStillDesktopIsNotReadAgainYetFollowsTheOutputSettings) {
    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_I420);
    Start();
    const Frame first = FirstShowing(kDuplicated);
    EXPECT_TRUE(host->FreshFrame().data == first.data);

    ruvo_screencapture_set_resolution(320, 320);
    EXPECT_TRUE(host->FreshFrame().Shows({0, 70, 320, 250}, kDuplicated));
    ruvo_screencapture_set_resolution_mode(RUVO_RESOLUTION_MODE_STRETCH);
    EXPECT_TRUE(host->FreshFrame().Shows(kDuplicated));
    ruvo_screencapture_set_resolution(0, 0);
    EXPECT_TRUE(host->FreshFrame().data == first.data);
    // The first frame was converted straight from the texture, so scaling had to read the texture once more.
    EXPECT_EQ(gpu.copies, 1);
    EXPECT_EQ(gpu.maps, 2);

    // A new surface has to be filled, though the desktop is the same.
    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_BGRA);
    EXPECT_TRUE(host->FreshFrame().Shows(kDuplicated));
    EXPECT_EQ(gpu.acquisitions, 1);
}

TEST_F(Duplication, AStillDesktopShowsOnlyThisTicksOverlays) {
    ruvo_screencapture_enable_click_animation(true);
    Start();
    // Until the new duplication sends its first image, which may take a few ticks, GDI's picture stands in.
    ASSERT_TRUE(host->Sees(kDuplicated));
    for (uint32_t width : {0, 960}) {
        for (uint32_t format : {RUVO_PIXEL_FORMAT_I420, RUVO_PIXEL_FORMAT_NV21, RUVO_PIXEL_FORMAT_BGRA}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", format " << format);
            ruvo_screencapture_set_resolution(width, 540);
            ruvo_screencapture_set_capture_video_pixel_format(format);
            const Frame clean = host->FreshFrame();
            ASSERT_TRUE(clean.Shows(kDuplicated)) << clean;
            const auto isClean = [&](const Frame& frame) { return frame.data == clean.data; };

            PointAt(180, 160);
            ruvo_screencapture_set_cursor_visible(true);
            const Frame pointed = host->FreshFrame();
            EXPECT_TRUE(!isClean(pointed) && pointed.Shows(kDuplicated));
            const auto isPointed = [&](const Frame& frame) { return frame.data == pointed.data; };
            PointAt(340, 280);
            EXPECT_TRUE(host->Sees(std::not_fn(isPointed)));
            PointAt(180, 160);
            // The ring lasts five frames, so the click is made from inside the wait for it.
            bool clicked = false;
            EXPECT_TRUE(host->Sees([&](const Frame& frame) {
                if (!clicked && isPointed(frame)) {
                    clicked = true;
                    mouse_event(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
                }
                return clicked && !isPointed(frame);
            }));
            EXPECT_TRUE(host->Sees(isPointed));

            ruvo_screencapture_set_cursor_visible(false);
            EXPECT_TRUE(host->Sees(isClean));
        }
    }
    EXPECT_EQ(gpu.acquisitions, 1);
}

TEST_F(Duplication, AStillDesktopComesBackAfterAnotherMethodHasWritten) {
    Start();
    ruvo_screencapture_enable_efficient_way_when_capturing_screen(false);
    EXPECT_TRUE(host->Sees(IsFromGdi));
    ruvo_screencapture_enable_efficient_way_when_capturing_screen(true);
    EXPECT_TRUE(host->Sees(kDuplicated));
    EXPECT_EQ(gpu.acquisitions, 1);
}

TEST_F(Duplication, AnImageThatIsBlackOrWasMissedIsNotCoveredUpWithAnOlderOne) {
    Start();
    ShowOnDuplicatedDesktop(Solid(kBlack));
    ASSERT_TRUE(host->Sees(IsFromGdi));
    EXPECT_TRUE(IsFromGdi(host->FreshFrame()));

    ShowOnDuplicatedDesktop(kDuplicated);
    ASSERT_TRUE(host->Sees(kDuplicated));
    gpu.faults.FailEvery("ID3D11Texture2D");
    ShowOnDuplicatedDesktop(kChanged);
    ASSERT_TRUE(host->Sees(IsFromGdi));
    EXPECT_TRUE(IsFromGdi(host->FreshFrame()));
}

TEST_F(Duplication, RecoversFromLostAccessAndFromARemovedDevice) {
    Start();
    gpu.faults.FailEvery("DuplicateOutput");
    LoseDuplicationAccess();
    ASSERT_TRUE(host->Sees(IsFromGdi));
    RemoveDirect3DDevices();
    gpu.faults.Reset();
    EXPECT_TRUE(host->Sees(kDuplicated));
}

// The secure desktop of a locked workstation or a consent prompt takes every duplication for a while, and other
// programs may hold all that the system allows. Meanwhile GDI captures, and duplication is asked for again only after a
// back-off that doubles from a second; it comes back once the output allows it again.
TEST_F(Duplication, ComesBackAfterARefusalWithoutAskingOnEveryTick) {
    for (const HRESULT refusal : {E_ACCESSDENIED, DXGI_ERROR_NOT_CURRENTLY_AVAILABLE}) {
        SCOPED_TRACE(testing::Message() << std::hex << refusal);
        Init();
        Start();
        ASSERT_TRUE(host->Sees(kDuplicated));
        gpu.duplicationRefusal = refusal;
        if (refusal != E_ACCESSDENIED) {
            LoseDuplicationAccess();  // as a change of display mode does, after which the duplication must be made anew
        }
        ASSERT_TRUE(host->Sees(IsFromGdi));

        ExpectGdiAndAtMostOneAttemptASecond(gpu.duplicationAttempts);

        gpu.duplicationRefusal = S_OK;
        EXPECT_TRUE(host->Sees(kDuplicated));
    }
}

TEST_F(Duplication, ARotatedMonitorIsLeftToGdiUntilItIsUprightAgain) {
    Start();
    gpu.rotation = DXGI_MODE_ROTATION_ROTATE180;
    ASSERT_TRUE(host->Sees(IsFromGdi));
    EXPECT_TRUE(IsFromGdi(host->FreshFrame()));
    gpu.rotation = DXGI_MODE_ROTATION_IDENTITY;
    EXPECT_TRUE(host->Sees(kDuplicated));
}

// Drivers pad the rows of a staging texture to 64, 256 bytes or more, so that a common monitor's rows come longer than
// it is wide by as much. Only rows shorter than the frame are refused.
TEST_F(Duplication, RowsMayBePaddedByAnyAmountButNotShorterThanTheFrame) {
    const struct {
        int padding;    // in pixels
        int alignment;  // in bytes
        bool taken;
    } cases[] = {{1, 256, true}, {0, 1024, true}, {17, 1, true}, {-1, 1, false}};
    for (const auto& [padding, alignment, taken] : cases) {
        SCOPED_TRACE(testing::Message() << padding << " pixels, aligned to " << alignment << " bytes");
        gpu.rowPadding = padding;
        gpu.rowAlignment = alignment;
        Init();
        const int acquired = gpu.acquisitions;
        Start();
        if (taken) {
            EXPECT_TRUE(host->Sees(kDuplicated));
        } else {
            EXPECT_TRUE(WaitUntil([&] { return gpu.acquisitions > acquired; }));
            EXPECT_TRUE(IsFromGdi(host->FreshFrame()));
        }
    }
}

// An output without a description is skipped, and a frame is copied before it is released. The others ask whether the
// method before this one is supported.
const std::set<std::string> kHarmlessFailures{"GetDesc", "ReleaseFrame", "RoGetActivationFactory",
                                              "IApiInformationStatics", "IsApiContractPresentByMajor"};
auto CallsOnTheWay() {
    return testing::IsSupersetOf({"D3D11CreateDevice", "DuplicateOutput", "AcquireNextFrame", "Map"});
}

TEST_F(Duplication, EveryFailingCallEndsInGdisPicture) {
    EXPECT_THAT(FailEachCallInTurn(nullptr, ShowOnDuplicatedDesktop, kHarmlessFailures), CallsOnTheWay());
}

// A YUV picture goes from the texture straight into the frame's image, and the cursor onto a patch of it. A failure on
// that way must leave neither that image nor the patch's bitmap behind.
TEST_F(Duplication, EveryFailingCallEndsInGdisPictureAlsoWhenTheCursorGoesOntoAYuvImage) {
    const auto pointAtTheWindow = [&](const Quarters& colors) {
        ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_NV21);
        ruvo_screencapture_set_cursor_visible(true);
        PointAt(200, 170);  // clear of the pixels that tell a frame's colours
        ShowOnDuplicatedDesktop(colors);
    };
    pointAtTheWindow(kDuplicated);
    const Frame pointed = Start();
    ruvo_screencapture_set_cursor_visible(false);
    ASSERT_TRUE(host->Sees([&](const Frame& frame) { return frame.data != pointed.data; })) << "no cursor was drawn";

    EXPECT_THAT(FailEachCallInTurn(nullptr, pointAtTheWindow, kHarmlessFailures), CallsOnTheWay());
}

}  // namespace
}  // namespace test
