#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

#include "capture/win32/mutex.h"

namespace stress {

using Random = std::mt19937_64;

// A number in [low, high].
template <typename Number>
Number Between(Random& random, Number low, Number high) {
    return std::uniform_int_distribution<Number>(low, high)(random);
}

inline bool Chance(Random& random, double probability) {
    return std::bernoulli_distribution(probability)(random);
}

// The seeds of the run's threads, each its own stream, from the run's one seed.
uint64_t DeriveSeed(uint64_t seed, uint64_t stream);

// What the callers pick their arguments from: the windows that are there, those that are gone, and the thumbnail ids
// that listings gave. Any thread may call it.
class Arena {
public:
    // A window handle that is good, gone, foreign, null, the desktop's or made up.
    HWND PickWindow(Random& random) const;
    // A few handles as PickWindow gives them.
    std::vector<HWND> PickWindows(Random& random) const;
    // One of this process's live windows, or null when there is none.
    HWND PickOwnWindow(Random& random) const;
    // A thumbnail id that a listing gave, one that may never have been, or 0.
    uint32_t PickThumbnailId(Random& random) const;

    void AddWindow(HWND window, bool ownProcess);
    void RemoveWindow(HWND window);  // remembers it as gone
    void AddThumbnailIds(const std::vector<uint32_t>& ids);

private:
    static constexpr size_t kRememberedGone = 32;
    static constexpr size_t kRememberedIds = 64;

    mutable win32::Mutex m_mutex;  // guards all below
    std::vector<HWND> m_own;
    std::vector<HWND> m_foreign;
    std::vector<HWND> m_gone;
    std::vector<uint32_t> m_thumbnailIds;
};

}  // namespace stress
