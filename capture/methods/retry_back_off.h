#pragma once

#include <algorithm>
#include <cstdint>

// Paces the attempts at something that keeps failing for a while, such as a capture method while the workstation is
// locked: after a failure the next attempt waits twice as long as after the failure before, from a second up to a
// cap, and a success starts over. Plain arithmetic on the times that it is given, in milliseconds, so that no result
// depends on how often it is asked. For one thread.
class RetryBackOff {
public:
    static constexpr uint64_t kFirstWaitMs = 1000;
    static constexpr uint64_t kLongestWaitMs = 16000;

    // Whether an attempt now would come too soon after the last failure.
    bool IsWaiting(uint64_t nowMs) const { return m_waitMs != 0 && nowMs < m_retryAtMs; }
    bool HasFailed() const { return m_waitMs != 0; }

    void Failed(uint64_t nowMs) {
        m_waitMs = m_waitMs == 0 ? kFirstWaitMs : std::min(2 * m_waitMs, kLongestWaitMs);
        m_retryAtMs = nowMs + m_waitMs;
    }
    void Succeeded() { m_waitMs = 0; }

private:
    uint64_t m_waitMs = 0;  // 0 while nothing has failed since the last success
    uint64_t m_retryAtMs = 0;
};
