#pragma once

#include <cstdint>
#include <optional>

// Measures a byte rate against GetTickCount. One thread at a time.
class RUVOThroughputCounter {
public:
    // The first call starts the clock.
    void Add(uint64_t bytes);

    // Bytes a second, averaged over the whole time since the first Add; 0 until time has passed. `recentBytes`, which
    // may be null, receives what was added since the previous reading.
    uint64_t GetRate(uint32_t nowTick, uint64_t* recentBytes);

private:
    std::optional<uint32_t> m_startTick;
    uint64_t m_totalBytes = 0;
    uint64_t m_recentBytes = 0;
};
