/*
 * Reads the PE structures of loaded modules to list their imports and find their static data, and
 * counts the regions that the library holds. ForEachImport walks the import table in memory;
 * Imports searches through it, and LibraryRegions::Watch uses it to put noting functions into the
 * library's slots. These call the saved originals and keep a locked set of live handles, whose
 * size Live returns. StaticData instead reads the symbol table from the module's file and turns a
 * symbol into an address in the loaded image. Regions made before Watch are not counted.
 */
#include "tests/stress/imports.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "capture/win32/mutex.h"

namespace stress {

// Null when the library is not loaded; the handle adds no reference, so it must not be freed.
HMODULE TheLibrary() {
    return GetModuleHandleW(L"ruvo_screencapture.dll");
}

void ForEachImport(HMODULE module, const std::function<void(const char* name, void** slot)>& visit) {
    // A module handle is the address at which the image is mapped, so the relative addresses in
    // its headers only need adding to it.
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return;
    }
    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         library->Name != 0; ++library) {
        // The names stay in the lookup table; the address table holds the bound addresses.
        const DWORD names = library->OriginalFirstThunk ? library->OriginalFirstThunk : library->FirstThunk;
        const auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + names);
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        // Names and slots are parallel arrays, the names ending with a zero entry. Both pointers
        // advance past an import by ordinal too, which has no name to visit, so that the pairs
        // stay matched.
        for (; name->u1.AddressOfData != 0; ++name, ++slot) {
            if (!IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) {
                const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
                visit(reinterpret_cast<const char*>(byName->Name), reinterpret_cast<void**>(&slot->u1.Function));
            }
        }
    }
}

bool Imports(HMODULE module, const char* prefix) {
    bool found = false;
    ForEachImport(module, [&](const char* name, void**) {
        // The walk cannot be stopped early, so a match is kept through the remaining names. The
        // prefix "CreateRectRgn" also matches CreateRectRgnIndirect.
        found = found || std::strncmp(name, prefix, std::strlen(prefix)) == 0;
    });
    return found;
}

std::optional<uintptr_t> StaticData(HMODULE module, std::string_view name) {
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_FILE_HEADER& header = nt->FileHeader;
    if (header.PointerToSymbolTable == 0 || header.NumberOfSymbols == 0) {
        return std::nullopt;
    }
    // The symbol table is not loaded with the image, so it comes from the file: the records, then the names longer
    // than eight bytes.
    wchar_t path[MAX_PATH]{};
    GetModuleFileNameW(module, path, MAX_PATH);
    const std::unique_ptr<FILE, decltype(&std::fclose)> file(_wfopen(path, L"rb"), &std::fclose);
    std::vector<IMAGE_SYMBOL> symbols(header.NumberOfSymbols);
    if (!file || std::fseek(file.get(), static_cast<long>(header.PointerToSymbolTable), SEEK_SET) != 0 ||
        std::fread(symbols.data(), sizeof(IMAGE_SYMBOL), symbols.size(), file.get()) != symbols.size()) {
        return std::nullopt;
    }
    DWORD namesSize = 0;
    // The size counts its own four bytes, so a smaller value is malformed and would make the
    // subtraction below wrap around.
    if (std::fread(&namesSize, sizeof namesSize, 1, file.get()) != 1 || namesSize < sizeof namesSize) {
        return std::nullopt;
    }
    // Name offsets count from the size field, so the text is read in behind a gap of four bytes:
    // for a size of 20, 16 bytes go to offset 4. The extra byte stays zero and ends the last name.
    std::vector<char> names(namesSize + 1);
    if (std::fread(names.data() + sizeof namesSize, 1, namesSize - sizeof namesSize, file.get()) !=
        namesSize - sizeof namesSize) {
        return std::nullopt;
    }

    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    // Auxiliary records fill entries of the same table and must not be read as symbols: after
    // symbol 5 with two of them comes symbol 8.
    for (size_t i = 0; i < symbols.size(); i += 1 + symbols[i].NumberOfAuxSymbols) {
        const IMAGE_SYMBOL& symbol = symbols[i];
        // A short name sits in the record and has no terminator when it fills all eight bytes.
        // Otherwise the record holds an offset into the names, and one beyond their end yields an
        // empty name.
        const std::string_view symbolName =
            symbol.N.Name.Short != 0         ? std::string_view(reinterpret_cast<const char*>(symbol.N.ShortName),
                                                                strnlen(reinterpret_cast<const char*>(symbol.N.ShortName),
                                                                        sizeof symbol.N.ShortName))
            : symbol.N.Name.Long < namesSize ? std::string_view(names.data() + symbol.N.Name.Long)
                                             : std::string_view();
        // Section numbers start at 1; zero and negative ones mark symbols that lie in no section,
        // such as undefined or absolute ones.
        if (symbolName == name && symbol.SectionNumber > 0 && symbol.SectionNumber <= header.NumberOfSections &&
            (symbol.StorageClass == IMAGE_SYM_CLASS_STATIC || symbol.StorageClass == IMAGE_SYM_CLASS_EXTERNAL)) {
            // The value is an offset within the section: 0x40 in a section at 0x5000 gives base +
            // 0x5040.
            return reinterpret_cast<uintptr_t>(base) + sections[symbol.SectionNumber - 1].VirtualAddress + symbol.Value;
        }
    }
    return std::nullopt;
}

std::optional<uintptr_t> TheLibrarysRuntimeLock() {
    // The threading runtime's own name for it, which its static library leaves in the DLL's symbol table.
    constexpr std::string_view kLockName = "mtx_pthr_locked";
    // Looked up once, as it reads the whole symbol table; a failed lookup is kept for the run as
    // well.
    static const std::optional<uintptr_t> lock = TheLibrary() ? StaticData(TheLibrary(), kLockName) : std::nullopt;
    return lock;
}

namespace {

win32::Mutex g_mutex;      // guards g_live
std::set<HGDIOBJ> g_live;  // the regions that the library made and has not deleted
decltype(&CreateRectRgnIndirect) g_createRectRgnIndirect = nullptr;
decltype(&CreateRectRgn) g_createRectRgn = nullptr;
decltype(&DeleteObject) g_deleteObject = nullptr;

HRGN Noted(HRGN region) {
    // A failed call made nothing to count; its null goes back to the library unchanged.
    if (region) {
        const std::lock_guard lock(g_mutex);
        g_live.insert(region);
    }
    return region;
}

HRGN WINAPI NotedCreateRectRgnIndirect(const RECT* rect) {
    return Noted(g_createRectRgnIndirect(rect));
}

HRGN WINAPI NotedCreateRectRgn(int left, int top, int right, int bottom) {
    return Noted(g_createRectRgn(left, top, right, bottom));
}

BOOL WINAPI NotedDeleteObject(HGDIOBJ object) {
    const BOOL deleted = g_deleteObject(object);
    // The library deletes its other GDI objects through here too; erasing a handle that is not in
    // the set does nothing. A region whose deletion failed still counts as live.
    if (deleted) {
        const std::lock_guard lock(g_mutex);
        g_live.erase(object);
    }
    return deleted;
}

// Puts `replacement` in the slot, keeping what was there in `original`.
template <typename Function>
bool Replace(void** slot, Function& original, Function replacement) {
    // The import table may be read-only once loaded, so the slot is made writable for the exchange
    // and then gets its old protection back.
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) {
        return false;
    }
    // Saved before the slot changes, because another thread may call through the slot at once and
    // the replacement needs the original by then.
    original = reinterpret_cast<Function>(*slot);
    *slot = reinterpret_cast<void*>(replacement);
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return true;
}

// The other functions that make a region, which the library must not import.
constexpr const char* kUnnotedRegionMakers[] = {"CreateEllipticRgn",  "CreatePolyPolygonRgn", "CreatePolygonRgn",
                                                "CreateRoundRectRgn", "ExtCreateRegion",      "PathToRegion"};

}  // namespace

// Call it only once: a second call would save the replacements as originals, and they would call
// themselves without end. After a false result some slots may still be replaced.
bool LibraryRegions::Watch() {
    const HMODULE library = TheLibrary();
    if (!library) {
        return false;
    }
    bool replaced = true;
    bool deletes = false;
    ForEachImport(library, [&](const char* name, void** slot) {
        if (std::strcmp(name, "CreateRectRgnIndirect") == 0) {
            replaced &= Replace(slot, g_createRectRgnIndirect, &NotedCreateRectRgnIndirect);
        } else if (std::strcmp(name, "CreateRectRgn") == 0) {
            replaced &= Replace(slot, g_createRectRgn, &NotedCreateRectRgn);
        } else if (std::strcmp(name, "DeleteObject") == 0) {
            replaced &= Replace(slot, g_deleteObject, &NotedDeleteObject);
            // Without this import no region would ever leave the set, so Watch fails. A missing
            // import of either maker is no failure, as there is then nothing of that kind to note.
            deletes = true;
        }
    });
    return replaced && deletes &&
           std::ranges::none_of(kUnnotedRegionMakers, [&](const char* maker) { return Imports(library, maker); });
}

int LibraryRegions::Live() {
    // The library's threads may be changing the set meanwhile.
    const std::lock_guard lock(g_mutex);
    return static_cast<int>(g_live.size());
}

}  // namespace stress
