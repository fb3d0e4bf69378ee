#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>

namespace test {

// Generous, because only a failing test ever waits this long.
inline constexpr std::chrono::milliseconds kDeadline = std::chrono::seconds(20);

// Polls until the condition holds; false when the deadline passed first. A poll counts for a second at most: a host
// that pauses the virtual machine stops every program at once and then lets the clock jump, and that time is no
// test's.
template <typename Condition>
[[nodiscard]] bool WaitUntil(Condition condition, std::chrono::milliseconds deadline = kDeadline) {
    using Clock = std::chrono::steady_clock;
    constexpr Clock::duration kLongestPoll = std::chrono::seconds(1);
    Clock::duration waited{};
    for (auto last = Clock::now(); !condition();) {
        const auto now = Clock::now();
        waited += std::min(now - last, kLongestPoll);
        last = now;
        if (waited >= deadline) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

}  // namespace test
