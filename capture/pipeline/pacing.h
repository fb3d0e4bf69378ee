#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

// The arithmetic of the provider's clock. Times are in nanoseconds.

// Where a late tick leaves the deadline: the last point of its grid before now, so that missed ticks are skipped.
inline uint64_t DeadlineAfterLateTick(uint64_t deadline, uint64_t interval, uint64_t now) {
    const uint64_t late = now > deadline ? now - deadline : 0;
    return deadline + std::max(late, interval) / interval * interval;
}

struct TickTimes {
    uint64_t start;
    uint64_t captured;
    uint64_t delivered;
    uint64_t waitStart;
    uint64_t end;
};

// Sums up the ticks of a minute.
class TickStatistics {
public:
    // Gives the line to log when this tick completes the minute, and starts anew; otherwise nothing.
    std::string Add(const TickTimes& tick);

private:
    uint32_t m_frameCount = 0;
    uint64_t m_windowStart = 0;
    uint64_t m_captureTime = 0;
    uint64_t m_callbackTime = 0;
    uint64_t m_sleepTime = 0;
};
