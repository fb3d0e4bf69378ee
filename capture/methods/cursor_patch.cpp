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

}  // namespace

bool CursorPatch::Draw(const CursorPlacement& cursor, const uint8_t* picture, int pitch, RuvoVideoFrame& frame) {
    const RuvoVideoFrameFormat& format = frame.GetFormat();
    const RECT patch = PatchFor(cursor.rect, {static_cast<LONG>(format.width), static_cast<LONG>(format.height)});
    if (!Utility::IsRectValid(patch)) {
        return true;
    }
    if (!Reserve({Utility::Width(patch), Utility::Height(patch)})) {
        return false;
    }
    const int patchPitch = m_size.cx * kBytesPerPixel;
    const size_t rowBytes = size_t{kBytesPerPixel} * Utility::Width(patch);
    const uint8_t* from = picture + ptrdiff_t{patch.top} * pitch + ptrdiff_t{patch.left} * kBytesPerPixel;
    for (LONG row = 0; row < Utility::Height(patch); ++row, from += pitch) {
        std::memcpy(m_dib.bits + ptrdiff_t{row} * patchPitch, from, rowBytes);
    }
    DrawCursorAt(m_dc.get(), cursor, {patch.left, patch.top});
    GdiFlush();
    frame.ConvertRect(m_dib.bits, patchPitch, patch);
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
}
