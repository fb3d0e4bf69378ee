#pragma once

#include "capture/control/capture_config.h"
#include "capture/win32/window.h"

// The method of last resort: copies screen or window pixels into a memory DC of the configuration's size. What the copy
// does not reach is black; the alpha bytes are whatever GDI leaves. For the capture thread.
class RuvoCaptureGDI {
public:
    // What a capture gave: a picture; none; or none yet, because the window did not answer within the configuration's
    // patience, so that its last frame stands in for this tick's.
    enum class Result { Failed, Captured, WindowLate };

    static bool CanUse(const RuvoCaptureConfig&) { return true; }

    // A copy from the screen never reports failure, but may be all black. A window's print that is late waits in
    // `latePrint`, the target's own, for the next capture to take its picture; a capture that does not print lets it
    // go, since its picture would be older than the ones taken in between.
    static Result Capture(HDC sourceDC, HDC memoryDC, const RuvoCaptureConfig& config, bool sourceIsWindowDC,
                          win32::LatePrint& latePrint);

    // Paints the windows that lie over the target black.
    static bool FillCoverRects(HDC memoryDC, const RuvoCaptureConfig& config);
};
