#pragma once

#include <ostream>
#include <vector>

#include "ruvo_screencapture.h"
#include "tests/support/test_window.h"

namespace test {

// Whether the format record holds together and describes exactly that many bytes.
bool IsConsistent(const RuvoVideoFrameFormat& format, size_t length);

// Equal but for what a trip through YUV changes.
bool IsNear(Color a, Color b);

// A copy of a delivered frame.
struct Frame {
    int width() const { return static_cast<int>(format.width); }
    int height() const { return static_cast<int>(format.height); }
    bool HasSize(int wide, int high) const { return width() == wide && height() == high; }

    // Decoded, in any format. Outside the frame it is a colour that is near no other.
    Color At(int x, int y) const;
    bool Shows(int x, int y, Color color) const { return IsNear(At(x, y), color); }
    // Whether the quarters of the area, or of the whole frame, have these colours, up to three pixels from their edges.
    bool Shows(const RECT& area, const Quarters& colors) const;
    bool Shows(const Quarters& colors) const { return Shows({0, 0, width(), height()}, colors); }
    // BGRA only.
    bool IsOpaque() const;

    std::vector<uint8_t> data;
    RuvoVideoFrameFormat format{};
    uint64_t time = 0;
    uint64_t key = 0;  // the window handle or the id of the two multiple-window callbacks
};

std::ostream& operator<<(std::ostream& out, const Frame& frame);

}  // namespace test
