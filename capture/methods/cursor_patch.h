#pragma once

#include <array>
#include <vector>

#include "capture/methods/overlays.h"
#include "capture/pipeline/video_frame.h"
#include "capture/win32/gdi.h"

// The cursor as DrawIconEx draws it at one size, learnt by drawing it once over a few plain backgrounds, so that it can
// be put on pixels without GDI. DrawIconEx either blends a pixel of the cursor over what lies under it, by its alpha,
// or combines the two bit by bit through the cursor's AND and XOR masks, which can invert what lies under it. Each
// colour byte of the learnt image follows the one of these two rules that explains every background it was drawn on.
// For one thread at a time.
class CursorImage {
public:
    // False, with nothing learnt, when GDI cannot draw it or some byte follows neither rule.
    bool Learn(HCURSOR cursor, SIZE size);
    bool IsLearnt() const { return !m_bytes.empty(); }

    // Puts the cursor's pixel (x, y) over the BGRA pixel at `pixel`, leaving its alpha byte alone.
    void DrawPixel(LONG x, LONG y, uint8_t* pixel) const;

private:
    // A blended byte becomes under + (below × under + 127) / 255; a masked one (below AND under) XOR over.
    struct Byte {
        bool masked;
        uint8_t over;
        uint8_t below;
    };

    std::vector<std::array<Byte, 3>> m_bytes;  // row by row
    SIZE m_size{};
};

// Puts the cursor over a YUV image that was converted straight from a picture, with the same result as drawing it on
// the picture and converting all of it: the cursor goes over a copy of the few pixels under it, widened to even edges,
// and only those are converted again. The cursor's image is learnt once for each cursor and size, and again once a
// second, for a cursor whose image the system has replaced under the same handle. For the capture thread.
class CursorPatch {
public:
    // `picture` has the frame's size, rows `pitch` bytes apart, and is what the frame's image was converted from. False
    // when GDI has no bitmap to draw on.
    bool Draw(const CursorPlacement& cursor, const uint8_t* picture, int pitch, RuvoVideoFrame& frame);
    // Gives back its bitmap, its device context and what it learnt; the next Draw makes them again.
    void Release();

private:
    // Keeps a bitmap that is at least this large.
    bool Reserve(SIZE size);
    // The cursor's learnt image, null when it could not be learnt and GDI has to draw it.
    const CursorImage* ImageOf(const CursorPlacement& cursor);

    win32::UniqueMemoryDC m_dc;
    win32::Dib m_dib;
    win32::Selection m_selection;
    SIZE m_size{};

    CursorImage m_image;
    HCURSOR m_imageCursor = nullptr;  // that the image was learnt of, or was tried to be, at this size
    SIZE m_imageSize{};
    ULONGLONG m_imageLearntAt = 0;
    std::vector<uint32_t> m_pixels;  // the patch, when the learnt image goes on it
};
