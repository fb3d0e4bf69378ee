#include "capture/control/geometry.h"

#include <shellapi.h>

#include <algorithm>

#include "capture/control/utility.h"
#include "capture/win32/gdi.h"

using Utility::Height;
using Utility::Width;

RECT WithEvenSize(RECT rect) {
    rect.right += Width(rect) & 1;
    rect.bottom += Height(rect) & 1;
    return rect;
}

std::optional<RECT> MakeRect(int32_t left, int32_t top, int32_t width, int32_t height, bool evenSize) {
    const int64_t wide = evenSize ? RoundUpToEven(width) : width;
    const int64_t high = evenSize ? RoundUpToEven(height) : height;
    if (wide < 1 || high < 1 || std::max({wide, high, left + wide, top + high}) > INT32_MAX) {
        return std::nullopt;
    }
    return RECT{left, top, static_cast<LONG>(left + wide), static_cast<LONG>(top + high)};
}

uint32_t SurfaceBytes(int64_t width, int64_t height) {
    constexpr int64_t kMaxPixels = int64_t{kMaxFrameBytes} * 2 / 3;
    const bool fits = width > 0 && height > 0 && width <= kMaxPixels / height;
    return fits ? static_cast<uint32_t>(width * height * win32::kBytesPerPixel) : 0;
}

uint64_t DeliveredFrameBytes(int64_t width, int64_t height, bool yuv) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    // Both sides fit 32 bits, so the products fit 64.
    return yuv ? static_cast<uint64_t>(RoundUpToEven(width) * RoundUpToEven(height)) * 3 / 2
               : static_cast<uint64_t>(width * height) * win32::kBytesPerPixel;
}

RECT Centered(const RECT& rect, const RECT& area) {
    const LONG left = area.left + (Width(area) - Width(rect)) / 2;
    const LONG top = area.top + (Height(area) - Height(rect)) / 2;
    return {left, top, left + Width(rect), top + Height(rect)};
}

bool ExceedsShare(const RECT& part, const RECT& whole, int divisor) {
    // For whole numbers this is divisor * part > whole, without the product.
    return Utility::Area(part) > Utility::Area(whole) / divisor;
}

Placement PlaceOnScreens(const RECT& rect, std::span<const ScreenArea> screens) {
    constexpr int kTenth = 10;
    Placement placement;
    int holders = 0;
    for (const ScreenArea& screen : screens) {
        const RECT part = Utility::Intersection(rect, screen.rect);
        if (Utility::IsRectValid(part) && ExceedsShare(part, rect, kTenth)) {
            placement.shown = part;
            placement.primary = screen.primary;
            ++holders;
        }
    }
    if (holders > 1) {
        placement.shown = rect;
        placement.crossScreen = true;
    }
    return placement;
}

RECT WithoutTaskbar(RECT rect, const RECT& taskbar, UINT edge) {
    if (!Utility::IsRectValid(Utility::Intersection(rect, taskbar))) {
        return rect;
    }
    switch (edge) {
        case ABE_LEFT:
            rect.left = taskbar.right;
            break;
        case ABE_TOP:
            rect.top = taskbar.bottom;
            break;
        case ABE_RIGHT:
            rect.right = taskbar.left;
            break;
        case ABE_BOTTOM:
            rect.bottom = taskbar.top;
            break;
    }
    return rect;
}
