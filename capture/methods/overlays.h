#pragma once

#include <optional>

#include "capture/control/capture_settings.h"

// What is drawn over a captured picture. Each gives the rectangle of the frame that it touched, empty for none; GDI
// does not keep the alpha bytes there.

// Draws the ring's current step around the cursor. The capture pass advances it, once for all its targets.
RECT DrawClickAnimation(RuvoClickState& click, const RuvoCaptureConfig& config, HDC memoryDC);

// The cursor as a frame shows it.
struct CursorPlacement {
    HCURSOR cursor = nullptr;
    RECT rect{};  // in frame pixels; it may reach beyond the frame
};

// Unless `everywhere`, a window target shows the cursor only over windows of its own program. None when the frame
// shows no cursor.
std::optional<CursorPlacement> FindCursor(const RuvoCaptureConfig& config, bool everywhere);
// Draws it into a DC whose pixel (0, 0) is the frame's pixel `origin`.
void DrawCursorAt(HDC dc, const CursorPlacement& cursor, POINT origin);
RECT DrawCursor(const RuvoCaptureConfig& config, HDC memoryDC, bool everywhere);
