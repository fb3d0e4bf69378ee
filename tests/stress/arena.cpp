#include "tests/stress/arena.h"

#include <algorithm>

namespace stress {
namespace {

template <typename Item>
Item PickFrom(Random& random, const std::vector<Item>& items, Item otherwise) {
    return items.empty() ? otherwise : items[Between<size_t>(random, 0, items.size() - 1)];
}

template <typename Item>
void Remember(std::vector<Item>& items, Item item, size_t most) {
    items.push_back(item);
    if (items.size() > most) {
        items.erase(items.begin());
    }
}

}  // namespace

uint64_t DeriveSeed(uint64_t seed, uint64_t stream) {
    // One step of splitmix64, so that neighbouring streams differ in every bit.
    uint64_t z = seed + (stream + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

HWND Arena::PickWindow(Random& random) const {
    const int kind = Between(random, 0, 99);
    const std::lock_guard lock(m_mutex);
    if (kind < 45) {
        return PickFrom(random, m_own, HWND{});
    }
    if (kind < 60) {
        return PickFrom(random, m_foreign, HWND{});
    }
    if (kind < 80) {
        return PickFrom(random, m_gone, HWND{});
    }
    if (kind < 88) {
        return nullptr;
    }
    if (kind < 92) {
        return GetDesktopWindow();
    }
    return reinterpret_cast<HWND>(Between<uintptr_t>(random, 1, UINT32_MAX));
}

std::vector<HWND> Arena::PickWindows(Random& random) const {
    std::vector<HWND> windows(Between(random, 0, 4));
    std::ranges::generate(windows, [&] { return PickWindow(random); });
    return windows;
}

HWND Arena::PickOwnWindow(Random& random) const {
    const std::lock_guard lock(m_mutex);
    return PickFrom(random, m_own, HWND{});
}

uint32_t Arena::PickThumbnailId(Random& random) const {
    const int kind = Between(random, 0, 9);
    if (kind == 0) {
        return 0;
    }
    if (kind == 1) {
        return Between<uint32_t>(random, 1, UINT32_MAX);
    }
    const std::lock_guard lock(m_mutex);
    return PickFrom(random, m_thumbnailIds, Between<uint32_t>(random, 1000, 1100));
}

void Arena::AddWindow(HWND window, bool ownProcess) {
    const std::lock_guard lock(m_mutex);
    (ownProcess ? m_own : m_foreign).push_back(window);
}

void Arena::RemoveWindow(HWND window) {
    const std::lock_guard lock(m_mutex);
    std::erase(m_own, window);
    std::erase(m_foreign, window);
    Remember(m_gone, window, kRememberedGone);
}

void Arena::AddThumbnailIds(const std::vector<uint32_t>& ids) {
    const std::lock_guard lock(m_mutex);
    for (uint32_t id : ids) {
        Remember(m_thumbnailIds, id, kRememberedIds);
    }
}

}  // namespace stress
