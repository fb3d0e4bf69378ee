#include "tests/network/serialisation/heap_watch.h"

#include <malloc.h>

#include <algorithm>

namespace {

test::HeapUse g_use;
int g_failing = 0;

int64_t SizeOf(void* block) {
    return block ? static_cast<int64_t>(_msize(block)) : 0;
}

template <typename Allocate>
void* Account(void* old_block, size_t size, Allocate allocate) {
    g_use.peak_bytes = std::max(g_use.peak_bytes, g_use.leaked_bytes + static_cast<int64_t>(size));
    const int64_t old_size = SizeOf(old_block);
    void* const block = ++g_use.allocations == g_failing ? nullptr : allocate();
    if (block) {
        g_use.leaked_bytes += SizeOf(block) - old_size;
    }
    return block;
}

}  // namespace

void test::StartHeapWatch(int failing) {
    g_use = {};
    g_failing = failing;
}

test::HeapUse test::StopHeapWatch() {
    g_failing = 0;
    return g_use;
}

extern "C" {

void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void __real_free(void* block);

void* __wrap_malloc(size_t size) {
    return Account(nullptr, size, [=] { return __real_malloc(size); });
}

void* __wrap_calloc(size_t count, size_t size) {
    return Account(nullptr, count * size, [=] { return __real_calloc(count, size); });
}

void* __wrap_realloc(void* block, size_t size) {
    return Account(block, size, [=] { return __real_realloc(block, size); });
}

void __wrap_free(void* block) {
    g_use.leaked_bytes -= SizeOf(block);
    __real_free(block);
}

}  // extern "C"
