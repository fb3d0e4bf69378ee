#pragma once

#include <cstddef>
#include <functional>
#include <ostream>

namespace test {

// What this process holds. Found by probing, because Wine's own counters answer 0.
struct ResourceCounts {
    static ResourceCounts Now();
    bool operator==(const ResourceCounts&) const = default;

    int handles = 0;
    int gdiObjects = 0;
    int threads = 0;
};

std::ostream& operator<<(std::ostream& out, const ResourceCounts& counts);

// Whether, within a moment, this process holds no more than `limit`: a thread that has ended may still be listed for a
// while, and a window's errand runner ends two seconds after its last errand.
[[nodiscard]] bool SettlesWithin(const ResourceCounts& limit);

// Runs the scenario until one run leaves this process holding no more than before. A leak shows in every run, unlike
// what the system and the runtimes create once, on first use or first contention.
[[nodiscard]] bool LeavesNothingBehind(const std::function<void()>& scenario);

// The bytes in use on all of this process's heaps.
size_t HeapBytesInUse();

}  // namespace test
