/*
 * Patches one module's import address table so that its msvcrt calls to malloc, calloc and realloc
 * pass through counting wrappers, which forward to the saved originals. CountLargeAllocations
 * walks the import descriptors and swaps the slots; the wrappers then compare each request with a
 * shared threshold and raise a shared counter, which LargeAllocations reads. Both are atomic
 * because several threads may allocate at once.
 */
#include "bench/allocation_counter.h"

#include <atomic>
#include <cstring>

namespace bench {
namespace {

using Malloc = void*(__cdecl*)(size_t);
using Calloc = void*(__cdecl*)(size_t, size_t);
using Realloc = void*(__cdecl*)(void*, size_t);

// Starts at the largest size, so that wrappers already in place count practically nothing until
// the real threshold is stored.
std::atomic<size_t> g_threshold = SIZE_MAX;
std::atomic<long> g_large = 0;
Malloc g_malloc = nullptr;
Calloc g_calloc = nullptr;
Realloc g_realloc = nullptr;

void Count(size_t bytes) {
    if (bytes >= g_threshold) {
        ++g_large;
    }
}

void* __cdecl CountingMalloc(size_t bytes) {
    Count(bytes);
    return g_malloc(bytes);
}

void* __cdecl CountingCalloc(size_t count, size_t bytes) {
    Count(count * bytes);
    return g_calloc(count, bytes);
}

void* __cdecl CountingRealloc(void* block, size_t bytes) {
    Count(bytes);
    return g_realloc(block, bytes);
}

template <typename Function>
void Replace(ULONG_PTR& slot, Function replacement, Function& original) {
    // The table may lie in read-only memory, so its page is opened for the write and then given
    // its former protection again.
    DWORD protection;
    VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &protection);
    // Saved before the slot changes, since another thread may enter the wrapper as soon as the
    // slot points to it.
    original = reinterpret_cast<Function>(slot);
    slot = reinterpret_cast<ULONG_PTR>(replacement);
    VirtualProtect(&slot, sizeof slot, protection, &protection);
}

}  // namespace

bool CountLargeAllocations(HMODULE module, size_t threshold) {
    auto* const base = reinterpret_cast<uint8_t*>(module);
    const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* const nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int replaced = 0;
    for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        if (_stricmp(reinterpret_cast<const char*>(base + descriptor->Name), "msvcrt.dll") != 0) {
            continue;
        }
        // Two parallel arrays: the first still has the import names, the second holds the
        // addresses that the loader filled in, so both advance together.
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const char* const name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            ULONG_PTR& slot = slots->u1.Function;
            if (std::strcmp(name, "malloc") == 0) {
                Replace(slot, &CountingMalloc, g_malloc), ++replaced;
            } else if (std::strcmp(name, "calloc") == 0) {
                Replace(slot, &CountingCalloc, g_calloc), ++replaced;
            } else if (std::strcmp(name, "realloc") == 0) {
                Replace(slot, &CountingRealloc, g_realloc), ++replaced;
            }
        }
    }
    g_threshold = threshold;
    return replaced != 0;
}

long LargeAllocations() {
    return g_large;
}

}  // namespace bench
