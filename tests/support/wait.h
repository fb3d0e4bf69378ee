#pragma once

#include <windows.h>

#include <chrono>

namespace test {

// Generous, because only a failing test ever waits this long.
inline constexpr std::chrono::milliseconds kDeadline = std::chrono::seconds(20);

// Polls until the condition holds; false when the deadline passed first.
template <typename Condition>
[[nodiscard]] bool WaitUntil(Condition condition, std::chrono::milliseconds deadline = kDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

}  // namespace test
