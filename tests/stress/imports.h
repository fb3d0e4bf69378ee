#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace stress {

// The library, which this program links to and so keeps loaded for the whole run.
HMODULE TheLibrary();

// Calls `visit` with each function that the module imports by name, and the slot of the module's import address
// table through which its code calls that function.
void ForEachImport(HMODULE module, const std::function<void(const char* name, void** slot)>& visit);

// Whether the module imports a function whose name starts with `prefix`.
bool Imports(HMODULE module, const char* prefix);

// Where the module has the static data of that name, by the symbol table in its file; none when the file has no symbol
// table or the table no such name.
std::optional<uintptr_t> StaticData(HMODULE module, std::string_view name);

// The lock under which the threading runtime inside the library keeps its records of threads. It takes an event when
// it is first contended, at any time in a run, and keeps it for the life of the process. None when the library's file
// has no symbol table.
std::optional<uintptr_t> TheLibrarysRuntimeLock();

// How many regions the library has made and not deleted: the functions in its import table that make and delete
// regions are replaced, once, by ones that note their handles. Wine makes many regions of its own, for its DCs and
// its windows, and how many it holds at one time depends on the windows it served last; this tells the library's
// from them. Any thread may ask.
class LibraryRegions {
public:
    // Takes the place of the library's functions. False when the library is not found, when it deletes nothing, or
    // when it imports a function that makes regions that this does not note.
    static bool Watch();
    static int Live();
};

}  // namespace stress
