#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace ruvo {

struct heap_deleter {
    void operator()(void* block) const noexcept { std::free(block); }
};

// Owns a block of the C runtime's heap, which is where every buffer that the base library hands out comes from.
template <typename Unit>
using heap_ptr = std::unique_ptr<Unit[], heap_deleter>;

// Reports a broken size limit or an exhausted heap as a failed assertion and ends the process, in every build.
[[noreturn]] void fail_buffer_assertion(const char* expression);

// Resizes `block`, which may be null, to `count` units (at least one). Running out of memory is fatal.
template <typename Unit>
Unit* reallocate_units(Unit* block, size_t count) {
    void* data = std::realloc(block, count * sizeof(Unit));
    if (!data) {
        fail_buffer_assertion("data");
    }
    return static_cast<Unit*>(data);
}

template <typename Unit>
heap_ptr<Unit> allocate_units(size_t count) {
    return heap_ptr<Unit>(reallocate_units<Unit>(nullptr, count));
}

}  // namespace ruvo
