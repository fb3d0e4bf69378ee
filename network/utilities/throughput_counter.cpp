#include "network/utilities/throughput_counter.h"

#include <windows.h>

void RUVOThroughputCounter::Add(uint64_t bytes) {
    if (!m_startTick) {
        m_startTick = GetTickCount();
    }
    m_totalBytes += bytes;
    m_recentBytes += bytes;
}

uint64_t RUVOThroughputCounter::GetRate(uint32_t nowTick, uint64_t* recentBytes) {
    if (recentBytes) {
        *recentBytes = m_recentBytes;
    }
    m_recentBytes = 0;

    const uint32_t startTick = m_startTick.value_or(nowTick);
    const uint32_t elapsedMs = nowTick - startTick;
    // The second test covers a tick count that has wrapped since the start.
    const bool later = nowTick > startTick || static_cast<int32_t>(elapsedMs) > 0;
    return later ? m_totalBytes * 1000 / elapsedMs : 0;
}
