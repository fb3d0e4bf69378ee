#pragma once

#include "capture/methods/overlays.h"
#include "capture/pipeline/video_frame.h"
#include "capture/win32/gdi.h"

// Puts the cursor over a YUV image that was converted straight from a picture, with the same result as drawing it on
// the picture and converting all of it: GDI draws on a copy of the few pixels under the cursor, widened to even edges,
// and only those are converted again. For the capture thread.
class CursorPatch {
public:
    // `picture` has the frame's size, rows `pitch` bytes apart, and is what the frame's image was converted from. False
    // when GDI has no bitmap to draw on.
    bool Draw(const CursorPlacement& cursor, const uint8_t* picture, int pitch, RuvoVideoFrame& frame);
    // Gives back its bitmap and device context; the next Draw makes them again.
    void Release();

private:
    // Keeps a bitmap that is at least this large.
    bool Reserve(SIZE size);

    win32::UniqueMemoryDC m_dc;
    win32::Dib m_dib;
    win32::Selection m_selection;
    SIZE m_size{};
};
