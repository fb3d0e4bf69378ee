#pragma once

#include <cstdint>

struct ruvo_timeval {
    uint32_t seconds;  // since 1970, UTC
    uint32_t microseconds;
};

struct ruvo_timezone {
    int32_t minutes_west;  // daylight time included
    uint32_t daylight;     // 1 while daylight time is in force
};

// The wall clock, which can jump. Either pointer may be null. Returns 0.
int ruvo_gettimeofday(ruvo_timeval* time, ruvo_timezone* zone);

// Minutes east of UTC.
int32_t ruvo_timezone_minutes();
