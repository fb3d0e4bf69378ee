#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

namespace stress {

// What a leak is made of: the heap's blocks by size, and each GDI object and handle with its kind, so that a report
// can say which kinds grew and describe the objects that are new.
class Census {
public:
    static Census Take();

    // Prints the kinds that grew since `before`, the heap's only where they grew by more than `least` bytes, and the
    // objects that were not there then.
    void PrintGrowthSince(const Census& before, int64_t least) const;

    // How many of the handles that were not there `before` this program keeps in its own static data, directly or
    // through a heap block: those of the runtime's locks in the program and its stand-ins, which get their event when
    // first contended, at any time in a run. The library's modules are not the program's.
    int NewHandlesOfThisProgram(const Census& before) const;

    // How many of the regions that were not there `before` have exactly `bounds` and are kept nowhere in the process:
    // the visible regions that Wine gives the cache DCs of a window of that client size, and keeps in its own memory.
    int NewRegionsOfBounds(const Census& before, const RECT& bounds) const;

private:
    std::map<size_t, int64_t> m_heapBlocks;       // how many busy blocks, by size
    std::map<uintptr_t, DWORD> m_gdiObjects;      // by index, its OBJ_ type
    std::map<uintptr_t, std::wstring> m_handles;  // by value, its type's name
};

}  // namespace stress
