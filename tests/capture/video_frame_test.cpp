/*
 * Checks the frame buffer from allocation to delivery, and the writing of bitmaps. Update sizes a
 * frame from a configuration, the test fills the pixels, PostProcess blanks what lies off the
 * desktop and converts to YUV if the flag is set, and CheckVideoData decides whether a frame may
 * be delivered. A YUV frame has no data until it has been converted, while a BGRA frame has its
 * full size at once.
 */
#include "capture/pipeline/video_frame.h"

#include <gmock/gmock.h>

#include <cstring>
#include <fstream>

#include "capture/control/geometry.h"
#include "capture/control/screen_manager.h"
#include "capture/methods/capture_manager.h"
#include "capture/pipeline/capture_provider.h"

namespace {

using Kind = RuvoVideoFrame::MemoryKind;

RuvoCaptureConfig Config(int32_t width, int32_t height, uint32_t format = RUVO_PIXEL_FORMAT_BGRA, POINT origin = {}) {
    RuvoCaptureConfig config;
    config.width = width;
    config.height = height;
    config.videoPixelFormat = format;
    config.rcCapture = config.rcInScreen = {origin.x, origin.y, origin.x + width, origin.y + height};
    return config;
}

TEST(VideoFrame, KeepsItsMemoryWhileItFitsAndSharesItWithNobody) {
    for (Kind kind : {Kind::Heap, Kind::Section}) {
        RuvoVideoFrame frame(kind, true);
        RuvoVideoFrame other(kind, true);
        ASSERT_TRUE(frame.Update(Config(64, 64)) && other.Update(Config(64, 64)));
        frame.GetPixels()[0] = 1;
        other.GetPixels()[0] = 2;
        ASSERT_TRUE(frame.Update(Config(8, 8)));
        // 8 by 8 fits into the memory for 64 by 64, so the first byte survives. It would be 2 had
        // both frames shared one block.
        EXPECT_EQ(frame.GetPixels()[0], 1);
        EXPECT_EQ(frame.GetUsedSize(), 8u * 8 * 4);

        ASSERT_TRUE(other.Update(Config(512, 512)));
        other.GetPixels()[512 * 512 * 4 - 1] = 3;
        ASSERT_TRUE(frame.CopyFrom(other));
        EXPECT_EQ(frame.GetPixels()[512 * 512 * 4 - 1], 3);
        EXPECT_EQ(frame.GetFormat().stride[0], 512u * 4);

        // An empty size, two negative sides whose product is positive, a size of 65536 * 16384 * 4
        // = 2^32 bytes that wraps to 0 in 32 bits, and an odd width in NV12. A refused update also
        // leaves no data behind.
        for (const auto& bad :
             {Config(0, 8), Config(-8, -8), Config(65536, 16384), Config(7, 8, RUVO_PIXEL_FORMAT_NV12)}) {
            EXPECT_FALSE(frame.Update(bad) || frame.HasData());
        }
    }
}

TEST(VideoFrame, BlanksWhatIsOffTheDesktopAndConvertsOnlyWhenAsked) {
    constexpr uint8_t kBlackLuma = 16;
    constexpr uint8_t kWhiteLuma = 235;
    // Once the monitors are listed, a frame within the desktop is told apart without asking the system.
    RuvoScreenManager manager;
    manager.UpdateMonitors();
    const RECT desktop = RuvoScreenManager::GetVirtualDesktopRect();
    // The lumas go row by row through a 2 by 2 frame. One pixel up and left of the desktop, only
    // the last of the four is still on it.
    const std::pair<POINT, std::array<uint8_t, 4>> cases[] = {
        {{desktop.left, desktop.top}, {kWhiteLuma, kWhiteLuma, kWhiteLuma, kWhiteLuma}},
        {{desktop.left - 1, desktop.top - 1}, {kBlackLuma, kBlackLuma, kBlackLuma, kWhiteLuma}},
        {{desktop.right - 1, desktop.bottom - 1}, {kWhiteLuma, kBlackLuma, kBlackLuma, kBlackLuma}},
        {{desktop.right + 50, desktop.top}, {kBlackLuma, kBlackLuma, kBlackLuma, kBlackLuma}},
    };
    for (const auto& [origin, luma] : cases) {
        RuvoVideoFrame frame(Kind::Heap, false);
        ASSERT_TRUE(frame.Update(Config(2, 2, RUVO_PIXEL_FORMAT_I420, origin)));
        for (bool convert : {true, false}) {
            // The second round fills in grey but asks for no conversion, so the luma has to be
            // that of the first.
            std::memset(frame.GetPixels(), convert ? 0xFF : 0x80, frame.GetPixelBytes());
            frame.SetConvertFlag(convert);
            frame.PostProcess();
            ASSERT_EQ(frame.GetUsedSize(), 6u);
            EXPECT_THAT(std::vector(frame.GetData(), frame.GetData() + 4), testing::ElementsAreArray(luma));
        }
    }
}

TEST(VideoFrame, AYuvFrameOffersItsPixelsNeverAndItsImageOnlyOnceConverted) {
    RuvoVideoFrame frame(Kind::Section, true);
    for (int32_t side : {2, 4}) {
        ASSERT_TRUE(frame.Update(Config(side, side, RUVO_PIXEL_FORMAT_NV12)));
        // In the second round the frame comes with the converted image of 2 by 2, and Update has
        // to withdraw it.
        EXPECT_FALSE(frame.HasData() || frame.GetData() || frame.GetUsedSize());
        frame.SetConvertFlag(true);
        frame.PostProcess();
        EXPECT_TRUE(frame.HasData());
        EXPECT_EQ(frame.GetUsedSize(), uint32_t(side * side * 3 / 2));
    }
}

TEST(VideoFrame, IsDeliveredOnlyWithDataWithinTheLimitAndNoError) {
    const auto frame = std::make_shared<RuvoVideoFrame>(Kind::Section, true);
    EXPECT_FALSE(RuvoCaptureProvider::CheckVideoData(nullptr) || RuvoCaptureProvider::CheckVideoData(frame));
    ASSERT_TRUE(frame->Allocate(kMaxFrameBytes + 1));
    EXPECT_FALSE(RuvoCaptureProvider::CheckVideoData(frame));
    frame->Allocate(kMaxFrameBytes);
    EXPECT_TRUE(RuvoCaptureProvider::CheckVideoData(frame));
    frame->SetErrorCode(RUVO_ERROR_NO_SCREEN);
    EXPECT_FALSE(RuvoCaptureProvider::CheckVideoData(frame));
}

TEST(SaveBitmap, WritesATopDownBmpFile) {
    constexpr char kPath[] = "saved_bitmap.bmp";
    const uint32_t pixels[] = {0x112233, 0x445566};
    EXPECT_FALSE(RuvoCaptureManager::SaveBitmap(kPath, pixels, 0, 0));
    EXPECT_FALSE(RuvoCaptureManager::SaveBitmap(kPath, pixels, 65536, 65536));
    EXPECT_FALSE(RuvoCaptureManager::SaveBitmap(kPath, pixels, 0x80000000u, 0));
    EXPECT_FALSE(RuvoCaptureManager::SaveBitmap("no\\such\\folder.bmp", pixels, 1, 2));
    ASSERT_TRUE(RuvoCaptureManager::SaveBitmap(kPath, pixels, 1, 2));

    // Little-endian fields after BM: 62 bytes in all, 54 before the pixels, an info header of 40,
    // width 1, height -2 for top-down rows, then 1 plane and 32 bits in one word.
    const std::vector<uint32_t> afterSignature{62, 0, 54, 40, 1, 0xFFFFFFFE, 0x00200001, 0,
                                               0,  0, 0,  0,  0, 0x112233,   0x445566};
    std::ifstream file(kPath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}),
              "BM" + std::string(reinterpret_cast<const char*>(afterSignature.data()), 4 * afterSignature.size()));
    // Windows does not delete the file while the stream has it open.
    file.close();
    std::remove(kPath);
}

}  // namespace
