#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

namespace bench {

// Milliseconds on the performance counter, for any thread.
inline double NowMs() {
    static const double frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return static_cast<double>(value.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / frequency;
}

// How long the host keeps each timed frame: longer than the shortest interval, 2 ms at 500 frames a second, so that
// the library never waits for a tick. The floors keep their frames as long, which leaves the caches as they would be.
inline constexpr double kHostHoldMs = 2.5;

// Busy until the counter passes `until`, as a host that works on a frame would be.
inline void SpinUntil(double until) {
    while (NowMs() < until) {
        YieldProcessor();
    }
}

inline double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace bench
