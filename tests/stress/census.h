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

    // How much of the growth since `before` the library did not make: the new objects of the kinds below, less those
    // of them that are gone. Each object is judged when its census is taken.
    // - Handles that this program keeps in a heap block that its own static data points to: those of the runtime's
    //   locks in the program and its stand-ins, which get their event when first contended, at any time in a run. The
    //   library's modules are not the program's, but the same holds for the lock of the threading runtime inside the
    //   library, which it finds by the symbol table in the library's file.
    // - Regions that the library did not make (see LibraryRegions): those of Wine's DCs and windows.
    // - While the library imports no function that makes a font, fonts of the system's non-client metrics that are
    //   kept nowhere: Wine makes one each time it draws a caption, and long runs of windows that come and go leave one
    //   now and then.
    struct NotTheLibrarys {
        int handles = 0;
        int gdiObjects = 0;
    };
    NotTheLibrarys NotTheLibrarysSince(const Census& before) const;

private:
    std::map<size_t, int64_t> m_heapBlocks;       // how many busy blocks, by size
    std::map<uintptr_t, DWORD> m_gdiObjects;      // by index, its OBJ_ type
    std::map<uintptr_t, std::wstring> m_handles;  // by value, its type's name
    // Described when counted, so that a report can still say what they were once they are gone.
    std::map<uintptr_t, std::string> m_handlesNotTheLibrarys;  // by value
    std::map<uintptr_t, std::string> m_gdiNotTheLibrarys;      // by index, without the regions
    int m_regions = 0;
    int m_regionsOfTheLibrary = 0;
};

}  // namespace stress
