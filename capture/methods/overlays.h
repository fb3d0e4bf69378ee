#pragma once

#include "capture/control/capture_settings.h"

// What is drawn over a captured picture. Each gives the rectangle of the frame that it touched, empty for none; GDI
// does not keep the alpha bytes there.

// Draws the ring's current step around the cursor and advances it.
RECT DrawClickAnimation(RuvoClickState& click, const RuvoCaptureConfig& config, HDC memoryDC);

// Unless `everywhere`, a window target shows the cursor only over windows of its own program.
RECT DrawCursor(const RuvoCaptureConfig& config, HDC memoryDC, bool everywhere);
