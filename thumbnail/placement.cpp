#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

#include "capture/control/utility.h"
#include "thumbnail/thumbnail.h"

namespace {

float Distance(LONG from, LONG to) {
    return static_cast<float>(int64_t{to} - from);
}

// Both ends of a stretch of that length in the middle between `from` and `to`, which rounding never lets it pass.
std::pair<LONG, LONG> Middle(LONG from, LONG to, float length) {
    const auto inside = [=](int64_t position) { return static_cast<LONG>(std::clamp<int64_t>(position, from, to)); };
    const int64_t start = from + static_cast<int64_t>(Distance(from, to) - length) / 2;
    return {inside(start), inside(start + static_cast<int64_t>(length))};
}

}  // namespace

RECT RuvoThumbnail::FitRectToAspect(const RECT& destination, SIZE source) {
    if (!Utility::IsRectValid(destination) || source.cx < 1 || source.cy < 1) {
        return {};
    }
    const auto sourceWidth = static_cast<float>(source.cx);
    const auto sourceHeight = static_cast<float>(source.cy);
    const float width = Distance(destination.left, destination.right);
    const float height = Distance(destination.top, destination.bottom);

    RECT fitted = destination;
    if (width / height > sourceWidth / sourceHeight) {
        std::tie(fitted.left, fitted.right) = Middle(fitted.left, fitted.right, sourceWidth * (height / sourceHeight));
    } else {
        std::tie(fitted.top, fitted.bottom) = Middle(fitted.top, fitted.bottom, sourceHeight * (width / sourceWidth));
    }
    return fitted;
}

RECT RuvoThumbnail::MapClipToSource(const RECT& fitted, const RECT& clip, const RECT& source) {
    const RECT visible = Utility::Intersection(fitted, clip);
    if (!Utility::IsRectValid(visible)) {
        return {};
    }
    // Each side of the source moves in by the share that the clip takes off that side.
    using Side = LONG RECT::*;
    const auto map = [&](Side side, Side first, Side last) {
        const float share = Distance(fitted.*side, visible.*side) / Distance(fitted.*first, fitted.*last);
        return static_cast<LONG>(share * Distance(source.*first, source.*last) + static_cast<float>(source.*side));
    };
    return {map(&RECT::left, &RECT::left, &RECT::right), map(&RECT::top, &RECT::top, &RECT::bottom),
            map(&RECT::right, &RECT::left, &RECT::right), map(&RECT::bottom, &RECT::top, &RECT::bottom)};
}
