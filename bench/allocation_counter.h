#pragma once

#include <windows.h>

#include <cstddef>

// Counts the large blocks that a module takes from the C runtime's heap, by taking the place of malloc, calloc and
// realloc in its import table. For any thread once installed; installed once, and never removed.
namespace bench {

// False when the module does not import them.
bool CountLargeAllocations(HMODULE module, size_t threshold);
// Since installation.
long LargeAllocations();

}  // namespace bench
