#include "capture/methods/scaling.h"

#include <algorithm>
#include <utility>

#include "ruvo_screencapture.h"

namespace {

float AspectRatio(SIZE size) {
    return static_cast<float>(size.cx) / static_cast<float>(size.cy);
}

// The largest centred rectangle inside `area` that has the proportions of `shape`.
RECT Inscribed(SIZE shape, SIZE area) {
    const auto span = [](float length, LONG within) {
        const auto start = static_cast<LONG>((static_cast<float>(within) - length) / 2.0);
        return std::pair(start, start + std::clamp<LONG>(static_cast<LONG>(length), 1, within));
    };
    const float ratio = AspectRatio(shape);
    if (ratio > AspectRatio(area)) {
        const auto [top, bottom] = span(static_cast<float>(area.cx) / ratio, area.cy);
        return {0, top, area.cx, bottom};
    }
    // With equal proportions rounding must not cost a column.
    if (ratio == AspectRatio(area)) {
        return {0, 0, area.cx, area.cy};
    }
    const auto [left, right] = span(static_cast<float>(area.cy) * ratio, area.cx);
    return {left, 0, right, area.cy};
}

}  // namespace

Scaling ScalingFor(uint32_t mode, SIZE source, SIZE output) {
    Scaling scaling{{0, 0, source.cx, source.cy}, {0, 0, output.cx, output.cy}};
    if (mode == RUVO_RESOLUTION_MODE_CROP) {
        scaling.source = Inscribed(output, source);
    } else if (mode != RUVO_RESOLUTION_MODE_STRETCH) {
        scaling.destination = Inscribed(source, output);
    }
    return scaling;
}
