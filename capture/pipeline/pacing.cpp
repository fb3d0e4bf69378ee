#include "capture/pipeline/pacing.h"

#include "xplatform/common/strutf8.h"

std::string TickStatistics::Add(const TickTimes& tick) {
    constexpr uint64_t kWindowSeconds = 60;
    constexpr uint64_t kWindowNs = kWindowSeconds * 1'000'000'000;

    if (m_frameCount++ == 0) {
        m_windowStart = tick.start;
    }
    m_captureTime += tick.captured - tick.start;
    m_callbackTime += tick.delivered - tick.captured;
    m_sleepTime += tick.end - tick.waitStart;
    if (tick.end - m_windowStart <= kWindowNs) {
        return {};
    }

    const auto frames = static_cast<float>(m_frameCount);
    const auto meanMs = [=](uint64_t ns) { return static_cast<float>(ns) / 1e6f / frames; };
    ruvo::strutf8 line;
    line.format(
        "[capture] timer:%0.2f(ms), frames:%0.2f(fps), capture time:%0.2f(ms), callback time:%0.2f(ms), sleep "
        "time:%0.2f(ms)",
        meanMs(tick.delivered - m_windowStart), frames / kWindowSeconds, meanMs(m_captureTime), meanMs(m_callbackTime),
        meanMs(m_sleepTime));
    *this = {};
    return line.c_str();
}
