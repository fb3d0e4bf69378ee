#pragma once

#include <cstdint>

namespace test {

// What a piece of code did to the runtime's heap, operator new included.
struct HeapUse {
    int64_t leaked_bytes = 0;
    int64_t peak_bytes = 0;  // counts what was asked for, granted or not
    int allocations = 0;
};

// For one thread. The allocation with the number `failing`, counted from 1, fails.
void StartHeapWatch(int failing);
HeapUse StopHeapWatch();

template <typename Code>
HeapUse WatchHeap(Code code, int failing = 0) {
    StartHeapWatch(failing);
    code();
    return StopHeapWatch();
}

}  // namespace test
