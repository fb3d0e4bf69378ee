#include "tests/stress/imports.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "capture/win32/mutex.h"

namespace stress {

HMODULE TheLibrary() {
    return GetModuleHandleW(L"ruvo_screencapture.dll");
}

void ForEachImport(HMODULE module, const std::function<void(const char* name, void** slot)>& visit) {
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
        found = found || std::strncmp(name, prefix, std::strlen(prefix)) == 0;
    });
    return found;
}

namespace {

win32::Mutex g_mutex;      // guards g_live
std::set<HGDIOBJ> g_live;  // the regions that the library made and has not deleted
decltype(&CreateRectRgnIndirect) g_createRectRgnIndirect = nullptr;
decltype(&CreateRectRgn) g_createRectRgn = nullptr;
decltype(&DeleteObject) g_deleteObject = nullptr;

HRGN Noted(HRGN region) {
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
    if (deleted) {
        const std::lock_guard lock(g_mutex);
        g_live.erase(object);
    }
    return deleted;
}

// Puts `replacement` in the slot, keeping what was there in `original`.
template <typename Function>
bool Replace(void** slot, Function& original, Function replacement) {
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) {
        return false;
    }
    original = reinterpret_cast<Function>(*slot);
    *slot = reinterpret_cast<void*>(replacement);
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return true;
}

// The other functions that make a region, which the library must not import.
constexpr const char* kUnnotedRegionMakers[] = {"CreateEllipticRgn",  "CreatePolyPolygonRgn", "CreatePolygonRgn",
                                                "CreateRoundRectRgn", "ExtCreateRegion",      "PathToRegion"};

}  // namespace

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
            deletes = true;
        }
    });
    return replaced && deletes &&
           std::ranges::none_of(kUnnotedRegionMakers, [&](const char* maker) { return Imports(library, maker); });
}

int LibraryRegions::Live() {
    const std::lock_guard lock(g_mutex);
    return static_cast<int>(g_live.size());
}

}  // namespace stress
