/*
 * Checks the layout of delivered frames and reads their colours, whatever the pixel format. At
 * decodes one pixel to red, green and blue, the area form of Shows samples many pixels through it
 * and compares them by IsNear, and the output operator prints four samples. At ignores the strides
 * and counts on the tightly packed planes that IsConsistent demands.
 */
#include "tests/support/frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace test {
namespace {

// Decoded colours have a top byte of 0. IsNear compares that byte too, and 255 against 0 is beyond
// its tolerance.
constexpr Color kNoColor = 0xFF000000;

// BT.601 with limited range.
Color FromYuv(int y, int u, int v) {
    // Luma runs from 16 to 235: with u and v at 128, 235 gives 254.9, rounded to 255 in each
    // channel.
    const double luma = 1.164 * (y - 16);
    const auto channel = [](double value) { return static_cast<Color>(std::clamp(std::lround(value), 0L, 255L)); };
    return channel(luma + 1.596 * (v - 128)) << 16 | channel(luma - 0.392 * (u - 128) - 0.813 * (v - 128)) << 8 |
           channel(luma + 2.017 * (u - 128));
}

}  // namespace

bool IsConsistent(const RuvoVideoFrameFormat& format, size_t length) {
    const uint32_t width = format.width;
    const size_t area = size_t{width} * format.height;
    const auto hasStrides = [&](std::array<uint32_t, 3> strides) { return std::ranges::equal(strides, format.stride); };
    if (area == 0 || format.reserved[0] != 0 || format.reserved[1] != 0) {
        return false;
    }
    if (format.pixel_format == RUVO_PIXEL_FORMAT_BGRA) {
        return length == 4 * area && hasStrides({4 * width, 0, 0});
    }
    // An I420 frame of 4 x 2 has an area of 8, 12 bytes and strides 4, 2 and 2.
    return format.pixel_format >= RUVO_PIXEL_FORMAT_I420 && format.pixel_format <= RUVO_PIXEL_FORMAT_NV21 &&
           width % 2 == 0 && format.height % 2 == 0 && length == area * 3 / 2 &&
           hasStrides({width, width / 2, format.pixel_format == RUVO_PIXEL_FORMAT_I420 ? width / 2 : 0});
}

bool IsNear(Color a, Color b) {
    constexpr int kTolerance = 6;
    return std::ranges::all_of(std::array{0, 8, 16, 24}, [=](int shift) {
        return std::abs(int{static_cast<uint8_t>(a >> shift)} - static_cast<uint8_t>(b >> shift)) <= kTolerance;
    });
}

Color Frame::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) {
        return kNoColor;
    }
    const size_t pixel = static_cast<size_t>(y) * width() + x;
    const size_t area = static_cast<size_t>(width()) * height();
    // Each 2 x 2 block shares one chroma sample. In a 4 x 2 frame, pixel (3, 1) has luma at 7 and
    // chroma index 1: I420 keeps u at 9 and v at 11, NV12 at 10 and 11.
    const size_t chroma = static_cast<size_t>(y / 2) * (width() / 2) + x / 2;
    switch (format.pixel_format) {
        case RUVO_PIXEL_FORMAT_I420:
            return FromYuv(data.at(pixel), data.at(area + chroma), data.at(area + area / 4 + chroma));
        case RUVO_PIXEL_FORMAT_NV12:
            return FromYuv(data.at(pixel), data.at(area + 2 * chroma), data.at(area + 2 * chroma + 1));
        case RUVO_PIXEL_FORMAT_NV21:
            return FromYuv(data.at(pixel), data.at(area + 2 * chroma + 1), data.at(area + 2 * chroma));
        default:
            return data.at(4 * pixel + 2) << 16 | data[4 * pixel + 1] << 8 | data[4 * pixel];
    }
}

bool Frame::Shows(const RECT& area, const Quarters& colors) const {
    constexpr int kMargin = 3;
    const LONG columns[] = {area.left, (area.left + area.right) / 2, area.right};
    const LONG rows[] = {area.top, (area.top + area.bottom) / 2, area.bottom};
    for (int quarter = 0; quarter < 4; ++quarter) {
        const LONG* column = columns + quarter % 2;
        const LONG* row = rows + quarter / 2;
        // Nine points per quarter. For an area from 0 to 100 the left quarters are sampled at x =
        // 3, 25 and 46, the right ones at 53, 75 and 96.
        for (int x : {column[0] + kMargin, (column[0] + column[1]) / 2, column[1] - 1 - kMargin}) {
            for (int y : {row[0] + kMargin, (row[0] + row[1]) / 2, row[1] - 1 - kMargin}) {
                if (!Shows(x, y, colors[quarter])) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool Frame::IsOpaque() const {
    for (size_t alpha = 3; alpha < data.size(); alpha += 4) {
        if (data[alpha] != 0xFF) {
            return false;
        }
    }
    // A frame without data passes the loop, but does not count as opaque.
    return !data.empty();
}

std::ostream& operator<<(std::ostream& out, const Frame& frame) {
    out << frame.width() << " x " << frame.height() << " in format " << frame.format.pixel_format << ", quarters"
        << std::hex;
    for (int quarter = 0; quarter < 4; ++quarter) {
        // The middle of each quarter: at width 100, x is 25 or 75. An empty frame is fine here, as
        // At returns kNoColor for it.
        out << ' ' << frame.At(frame.width() * (1 + quarter % 2 * 2) / 4, frame.height() * (1 + quarter / 2 * 2) / 4);
    }
    return out << std::dec;
}

}  // namespace test
