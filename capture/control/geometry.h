#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>

// The arithmetic of placing a target, apart from the system calls that feed it.

// Odd sizes round up, for the YUV formats.
inline int64_t RoundUpToEven(int64_t size) {
    return size + (size & 1);
}
RECT WithEvenSize(RECT rect);

// Nothing when the rectangle is empty, or its size or far corner does not fit 32 bits.
std::optional<RECT> MakeRect(int32_t left, int32_t top, int32_t width, int32_t height, bool evenSize);

// The most that is delivered to a host in one frame.
inline constexpr uint32_t kMaxFrameBytes = 200 * 1024 * 1024;

// The bytes of that many 32-bit pixels; 0 for an empty size, and for one too large to be delivered even as YUV.
uint32_t SurfaceBytes(int64_t width, int64_t height);

// The bytes of a delivered frame of that size: 32-bit pixels, or for YUV 12 bits a pixel of the size rounded up to
// even. 0 for an empty size.
uint64_t DeliveredFrameBytes(int64_t width, int64_t height, bool yuv);

RECT Centered(const RECT& rect, const RECT& area);

// Whether `part` is more than 1 / `divisor` of `whole`.
bool ExceedsShare(const RECT& part, const RECT& whole, int divisor);

struct ScreenArea {
    RECT rect;
    bool primary;
};

// A screen holds a rectangle when more than a tenth of the rectangle lies on it.
struct Placement {
    RECT shown{};          // its part on the one screen that holds it; all of it when several do; empty when none does
    bool primary = false;  // of the last screen that holds it
    bool crossScreen = false;
};
Placement PlaceOnScreens(const RECT& rect, std::span<const ScreenArea> screens);

// Where the two meet, the rectangle's side at the taskbar's edge (ABE_*) moves to the taskbar's inner side.
RECT WithoutTaskbar(RECT rect, const RECT& taskbar, UINT edge);
