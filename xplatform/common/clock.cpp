#include "xplatform/common/clock.h"

#include <windows.h>

namespace {

constexpr uint64_t kFileTimeTicksPerMicrosecond = 10;
constexpr uint64_t kMicrosecondsFrom1601To1970 = 11644473600000000;
constexpr uint64_t kMicrosecondsPerSecond = 1000000;

ruvo_timeval current_time() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    const uint64_t microseconds = ticks / kFileTimeTicksPerMicrosecond - kMicrosecondsFrom1601To1970;
    return {static_cast<uint32_t>(microseconds / kMicrosecondsPerSecond),
            static_cast<uint32_t>(microseconds % kMicrosecondsPerSecond)};
}

ruvo_timezone current_zone() {
    TIME_ZONE_INFORMATION zone{};
    const bool daylight = GetTimeZoneInformation(&zone) == TIME_ZONE_ID_DAYLIGHT;
    return {zone.Bias + (daylight ? zone.DaylightBias : 0), daylight};
}

}  // namespace

int ruvo_gettimeofday(ruvo_timeval* time, ruvo_timezone* zone) {
    if (time) {
        *time = current_time();
    }
    if (zone) {
        *zone = current_zone();
    }
    return 0;
}

int32_t ruvo_timezone_minutes() {
    return -current_zone().minutes_west;
}
