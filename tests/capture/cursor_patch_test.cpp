#include "capture/methods/cursor_patch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr SIZE kFrame{96, 64};
constexpr int kPitch = kFrame.cx * 4 + 24;  // rows padded, as a texture's may be

// Every pixel differs from its neighbours, so a chroma block taken from the wrong pixels shows.
std::vector<uint8_t> MakePicture() {
    std::vector<uint8_t> picture(size_t{kPitch} * kFrame.cy, 0xEE);
    for (int y = 0; y < kFrame.cy; ++y) {
        for (int x = 0; x < kFrame.cx; ++x) {
            uint8_t* const pixel = &picture[size_t{kPitch} * y + 4 * x];
            pixel[0] = static_cast<uint8_t>(x * 7 + y * 3);
            pixel[1] = static_cast<uint8_t>(x * x + y * 11);
            pixel[2] = static_cast<uint8_t>((x ^ (y * 5)) * 3);
            pixel[3] = 0xFF;
        }
    }
    return picture;
}

RuvoCaptureConfig Config(uint32_t format) {
    RuvoCaptureConfig config;
    config.width = kFrame.cx;
    config.height = kFrame.cy;
    config.videoPixelFormat = format;
    config.rcCapture = {0, 0, kFrame.cx, kFrame.cy};
    return config;
}

std::vector<uint8_t> ImageOf(const RuvoVideoFrame& frame) {
    return {frame.GetData(), frame.GetData() + frame.GetUsedSize()};
}

// The frame as it is made when the cursor is drawn on all of its pixels, which are then converted.
std::vector<uint8_t> DrawnOnTheWhole(const std::vector<uint8_t>& picture, const CursorPlacement& cursor,
                                     uint32_t format) {
    const win32::UniqueMemoryDC dc(CreateCompatibleDC(nullptr));
    const win32::Dib dib = win32::CreateTopDownDib(kFrame.cx, kFrame.cy);
    const auto selected = win32::Select(dc.get(), dib.bitmap.get());
    for (int y = 0; y < kFrame.cy; ++y) {
        std::memcpy(dib.bits + y * kFrame.cx * 4, &picture[size_t{kPitch} * y], kFrame.cx * 4);
    }
    DrawCursorAt(dc.get(), cursor, {0, 0});
    GdiFlush();

    RuvoVideoFrame frame(RuvoVideoFrame::MemoryKind::Heap, false);
    EXPECT_TRUE(frame.Update(Config(format)));
    std::memcpy(frame.GetPixels(), dib.bits, frame.GetPixelBytes());
    frame.SetConvertFlag(true);
    frame.PostProcess();
    return ImageOf(frame);
}

// A colour cursor whose alpha runs from transparent to opaque, over colours that change from pixel to pixel.
win32::Unique<HCURSOR, DestroyCursor> MakeTranslucentCursor() {
    constexpr int kSide = 32;
    const win32::Dib color = win32::CreateTopDownDib(kSide, kSide);
    const win32::UniqueBitmap mask(CreateBitmap(kSide, kSide, 1, 1, nullptr));
    if (!color.bitmap || !mask) {
        return {};
    }
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* const pixel = color.bits + 4 * (y * kSide + x);
            const auto alpha = static_cast<uint8_t>(x * 255 / (kSide - 1));
            // Not premultiplied, as a cursor's colours are stored.
            pixel[0] = static_cast<uint8_t>(y * 8);
            pixel[1] = static_cast<uint8_t>(255 - y * 5);
            pixel[2] = static_cast<uint8_t>(x * 3 + y);
            pixel[3] = alpha;
        }
    }
    ICONINFO info{FALSE, 3, 5, mask.get(), color.bitmap.get()};
    return win32::Unique<HCURSOR, DestroyCursor>(CreateIconIndirect(&info));
}

TEST(CursorPatch, GivesTheSameImageAsACursorDrawnOnTheWholePicture) {
    // Black, white, transparent and inverted quarters of rows, so that both masks matter.
    std::vector<uint8_t> andMask(32 * 4);
    std::vector<uint8_t> xorMask(32 * 4);
    for (size_t i = 0; i < andMask.size(); ++i) {
        andMask[i] = i % 8 < 4 ? 0xF0 : 0x0F;
        xorMask[i] = i % 2 ? 0xCC : 0x33;
    }
    const win32::Unique<HCURSOR, DestroyCursor> monochrome(
        CreateCursor(GetModuleHandleW(nullptr), 0, 0, 32, 32, andMask.data(), xorMask.data()));
    const win32::Unique<HCURSOR, DestroyCursor> translucent = MakeTranslucentCursor();
    ASSERT_TRUE(monochrome && translucent);
    const HCURSOR cursors[] = {LoadCursorW(nullptr, IDC_ARROW), LoadCursorW(nullptr, IDC_IBEAM), monochrome.get(),
                               translucent.get()};
    const SIZE size{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
    // Each is put on the picture without GDI, which is what makes the patch cheap.
    for (const HCURSOR handle : cursors) {
        EXPECT_TRUE(CursorImage().Learn(handle, size)) << handle;
    }
    // Odd and even corners, and cursors that reach over each edge of the frame.
    const POINT corners[] = {{31, 17}, {40, 20}, {-5, -7}, {kFrame.cx - 20, kFrame.cy - 19}, {kFrame.cx - 2, 3}};

    const std::vector<uint8_t> picture = MakePicture();
    CursorPatch patch;  // one for all, so that its bitmap is also reused
    for (const uint32_t format : {RUVO_PIXEL_FORMAT_I420, RUVO_PIXEL_FORMAT_NV12, RUVO_PIXEL_FORMAT_NV21}) {
        RuvoVideoFrame plain(RuvoVideoFrame::MemoryKind::Heap, false);
        ASSERT_TRUE(plain.Update(Config(format)) && plain.ConvertFrom(picture.data(), kPitch));
        for (const HCURSOR handle : cursors) {
            for (const POINT corner : corners) {
                SCOPED_TRACE(testing::Message()
                             << "format " << format << ", cursor " << handle << " at " << corner.x << ", " << corner.y);
                const CursorPlacement cursor{handle, {corner.x, corner.y, corner.x + size.cx, corner.y + size.cy}};
                RuvoVideoFrame patched(RuvoVideoFrame::MemoryKind::Heap, false);
                ASSERT_TRUE(patched.Update(Config(format)) && patched.ConvertFrom(picture.data(), kPitch));
                ASSERT_TRUE(patch.Draw(cursor, picture.data(), kPitch, patched));

                const std::vector<uint8_t> expected = DrawnOnTheWhole(picture, cursor, format);
                EXPECT_NE(expected, ImageOf(plain)) << "the cursor did not show";
                EXPECT_TRUE(ImageOf(patched) == expected);
            }
        }
    }
}

}  // namespace
