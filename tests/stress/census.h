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
    // What the counts hold that the library did not make, as the census found it when it was taken.
    struct NotTheLibrarys {
        int handles = 0;
        int gdiObjects = 0;
    };

    // `settlingBounds` is the client size of the window that settles Wine's DC cache.
    static Census Take(const RECT& settlingBounds);

    // Prints the kinds that grew since `before`, the heap's only where they grew by more than `least` bytes, and the
    // objects that were not there then.
    void PrintGrowthSince(const Census& before, int64_t least) const;

    // The handles that this program keeps in its own static data, directly or through a heap block: those of the
    // runtime's locks in the program and its stand-ins, which get their event when first contended, at any time in
    // a run; the library's modules are not the program's. The regions of the settling bounds that are kept nowhere
    // in the process: the visible regions that Wine gives the cache DCs of a window of that client size, and keeps in
    // its own memory. And, while the library imports no function that makes a font, the fonts of the system's
    // non-client metrics that are kept nowhere: Wine makes one each time it draws a caption, and long runs of
    // windows that come and go leave one now and then.
    const NotTheLibrarys& notTheLibrarys() const { return m_notTheLibrarys; }

private:
    std::map<size_t, int64_t> m_heapBlocks;       // how many busy blocks, by size
    std::map<uintptr_t, DWORD> m_gdiObjects;      // by index, its OBJ_ type
    std::map<uintptr_t, std::wstring> m_handles;  // by value, its type's name
    NotTheLibrarys m_notTheLibrarys;
};

}  // namespace stress
