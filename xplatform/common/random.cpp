#include "xplatform/common/random.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <ctime>

#include "xplatform/common/runtime_heap.h"

namespace {

uint32_t seed() {
    return static_cast<uint32_t>(std::time(nullptr)) * GetCurrentProcessId() + GetTickCount();
}

constexpr uint32_t next_state(uint32_t state) {
    return state * 214013 + 2531011;
}

}  // namespace

uint32_t ruvo_rand() {
    static std::atomic<uint32_t> state = seed();
    uint32_t previous = state.load(std::memory_order_relaxed);
    while (!state.compare_exchange_weak(previous, next_state(previous), std::memory_order_relaxed)) {
    }
    return (next_state(previous) >> 16) & 0x7FFF;
}

uint32_t* ruvo_rand16() {
    constexpr size_t kWords = 4;
    uint32_t* const words = ruvo::allocate_units<uint32_t>(kWords).release();
    std::generate_n(words, kWords, ruvo_rand);
    return words;
}
