#include "capture/methods/cursor_patch.h"

#include <algorithm>
#include <cstring>

#include "capture/control/utility.h"

using win32::kBytesPerPixel;

namespace {

// The part of a frame of that size that drawing the cursor there may change, with even edges; empty when none.
RECT PatchFor(const RECT& cursor, SIZE frame) {
    RECT patch = Utility::Intersection(cursor, {0, 0, frame.cx, frame.cy});
    if (!Utility::IsRectValid(patch)) {
        return {};
    }
    // A YUV frame has an even size, so the widened edges stay within it.
    patch.left &= ~1;
    patch.top &= ~1;
    patch.right += patch.right & 1;
    patch.bottom += patch.bottom & 1;
    return patch;
}

uint8_t Blended(uint8_t over, uint8_t below, uint8_t under) {
    return static_cast<uint8_t>(over + (below * under + 127) / 255);
}

uint8_t Masked(uint8_t over, uint8_t below, uint8_t under) {
    return static_cast<uint8_t>((below & under) ^ over);
}

// Plain backgrounds that the cursor is learnt on: black and white tell each byte's two values, and the others which
// rule it follows.
constexpr uint8_t kBlackBackground = 0x00;
constexpr uint8_t kWhiteBackground = 0xFF;
constexpr uint8_t kCheckBackgrounds[] = {0x5A, 0xA5, 0x80};

// A second is short enough for a cursor whose image changes under its handle, and long enough that learning it again
// costs nothing worth the name.
constexpr ULONGLONG kRelearnMs = 1000;

}  // namespace

bool CursorImage::Learn(HCURSOR cursor, SIZE size) {
    m_bytes.clear();
    m_size = {};
    const win32::UniqueMemoryDC dc(CreateCompatibleDC(nullptr));
    const win32::Dib dib = dc ? win32::CreateTopDownDib(size.cx, size.cy) : win32::Dib{};
    if (!dib.bitmap) {
        return false;
    }
    const win32::Selection selection = win32::Select(dc.get(), dib.bitmap.get());
    const size_t bytes = size_t{kBytesPerPixel} * size.cx * size.cy;
    const auto drawOver = [&](uint8_t background) {
        std::memset(dib.bits, background, bytes);
        DrawCursorAt(dc.get(), {cursor, {0, 0, size.cx, size.cy}}, {0, 0});
        GdiFlush();
        return std::vector<uint8_t>(dib.bits, dib.bits + bytes);
    };
    const std::vector<uint8_t> onBlack = drawOver(kBlackBackground);
    const std::vector<uint8_t> onWhite = drawOver(kWhiteBackground);
    std::vector<std::vector<uint8_t>> checks;
    for (const uint8_t background : kCheckBackgrounds) {
        checks.push_back(drawOver(background));
    }

    std::vector<std::array<Byte, 3>> learnt(static_cast<size_t>(size.cx) * size.cy);
    for (size_t pixel = 0; pixel < learnt.size(); ++pixel) {
        for (size_t channel = 0; channel < 3; ++channel) {
            const size_t at = pixel * kBytesPerPixel + channel;
            const uint8_t black = onBlack[at];
            const uint8_t white = onWhite[at];
            const auto explains = [&](auto rule, uint8_t below) {
                for (size_t check = 0; check < checks.size(); ++check) {
                    if (rule(black, below, kCheckBackgrounds[check]) != checks[check][at]) {
                        return false;
                    }
                }
                return true;
            };
            if (white >= black && explains(Blended, static_cast<uint8_t>(white - black))) {
                learnt[pixel][channel] = {false, black, static_cast<uint8_t>(white - black)};
            } else if (explains(Masked, static_cast<uint8_t>(black ^ white))) {
                learnt[pixel][channel] = {true, black, static_cast<uint8_t>(black ^ white)};
            } else {
                return false;
            }
        }
    }
    m_bytes = std::move(learnt);
    m_size = size;
    return true;
}

void CursorImage::DrawPixel(LONG x, LONG y, uint8_t* pixel) const {
    const std::array<Byte, 3>& bytes = m_bytes[static_cast<size_t>(y) * m_size.cx + x];
    for (size_t channel = 0; channel < 3; ++channel) {
        const Byte& byte = bytes[channel];
        pixel[channel] = byte.masked ? Masked(byte.over, byte.below, pixel[channel])
                                     : Blended(byte.over, byte.below, pixel[channel]);
    }
}

const CursorImage* CursorPatch::ImageOf(const CursorPlacement& cursor) {
    const SIZE size{Utility::Width(cursor.rect), Utility::Height(cursor.rect)};
    const ULONGLONG now = GetTickCount64();
    const bool same = cursor.cursor == m_imageCursor && size.cx == m_imageSize.cx && size.cy == m_imageSize.cy &&
                      now - m_imageLearntAt < kRelearnMs;
    if (!same) {
        // A cursor that cannot be learnt is drawn by GDI until the next cursor, or for a second.
        m_imageCursor = cursor.cursor;
        m_imageSize = size;
        m_imageLearntAt = now;
        m_image.Learn(cursor.cursor, size);
    }
    return m_image.IsLearnt() ? &m_image : nullptr;
}

bool CursorPatch::Draw(const CursorPlacement& cursor, const uint8_t* picture, int pitch, RuvoVideoFrame& frame) {
    const RuvoVideoFrameFormat& format = frame.GetFormat();
    const RECT patch = PatchFor(cursor.rect, {static_cast<LONG>(format.width), static_cast<LONG>(format.height)});
    if (!Utility::IsRectValid(patch)) {
        return true;
    }
    const LONG width = Utility::Width(patch);
    const LONG height = Utility::Height(patch);
    const CursorImage* const image = ImageOf(cursor);
    uint8_t* bits = nullptr;
    int patchPitch = 0;
    if (image) {
        m_pixels.resize(static_cast<size_t>(width) * height);
        bits = reinterpret_cast<uint8_t*>(m_pixels.data());
        patchPitch = width * kBytesPerPixel;
    } else if (Reserve({width, height})) {
        bits = m_dib.bits;
        patchPitch = m_size.cx * kBytesPerPixel;
    } else {
        return false;
    }
    const size_t rowBytes = size_t{kBytesPerPixel} * width;
    const uint8_t* from = picture + ptrdiff_t{patch.top} * pitch + ptrdiff_t{patch.left} * kBytesPerPixel;
    for (LONG row = 0; row < height; ++row, from += pitch) {
        std::memcpy(bits + ptrdiff_t{row} * patchPitch, from, rowBytes);
    }
    if (image) {
        // The cursor's pixels that fall into the patch.
        const RECT covered = Utility::Intersection(cursor.rect, patch);
        for (LONG y = covered.top; y < covered.bottom; ++y) {
            for (LONG x = covered.left; x < covered.right; ++x) {
                uint8_t* const pixel =
                    bits + ptrdiff_t{y - patch.top} * patchPitch + ptrdiff_t{x - patch.left} * kBytesPerPixel;
                image->DrawPixel(x - cursor.rect.left, y - cursor.rect.top, pixel);
            }
        }
    } else {
        DrawCursorAt(m_dc.get(), cursor, {patch.left, patch.top});
        GdiFlush();
    }
    frame.ConvertRect(bits, patchPitch, patch);
    return true;
}

bool CursorPatch::Reserve(SIZE size) {
    if (m_selection && size.cx <= m_size.cx && size.cy <= m_size.cy) {
        return true;
    }
    const SIZE wanted{std::max(size.cx, m_size.cx), std::max(size.cy, m_size.cy)};
    Release();
    m_dc.reset(CreateCompatibleDC(nullptr));
    if (m_dc) {
        m_dib = win32::CreateTopDownDib(wanted.cx, wanted.cy);
    }
    if (m_dib.bitmap) {
        m_selection = win32::Select(m_dc.get(), m_dib.bitmap.get());
    }
    m_size = m_selection ? wanted : SIZE{};
    return m_selection != nullptr;
}

void CursorPatch::Release() {
    m_selection.reset();
    m_dib = {};
    m_dc.reset();
    m_size = {};
    m_image = {};
    m_imageCursor = nullptr;
    m_imageSize = {};
    m_pixels = {};
}
