#pragma once

#include <windows.h>

#include <cstdint>

// Which part of a picture goes to which part of the output.
struct Scaling {
    RECT source;
    RECT destination;
};

// For a RuvoScreenCaptureResolutionMode. Neither part is ever empty.
Scaling ScalingFor(uint32_t mode, SIZE source, SIZE output);
