#include "tests/stress/census.h"

#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/stress/imports.h"
#include "tests/stress/journal.h"
#include "tests/stress/messages.h"

namespace stress {
namespace {

// A report describes this many new objects of each kind at most, alike ones counted as one.
constexpr int kNamedPerKind = 12;

std::wstring HandleType(HANDLE handle) {
    using QueryObject = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    constexpr int kTypeInformation = 2;
    static const auto query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    alignas(8) unsigned char buffer[512]{};
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer);
    const bool named = query && query(handle, kTypeInformation, buffer, sizeof buffer, nullptr) >= 0;
    return named && name->Buffer && name->Length > 0 ? std::wstring(name->Buffer, name->Length / 2) : L"unknown";
}

// Probes handle values as the resource counts do.
std::map<uintptr_t, std::wstring> OpenHandles() {
    constexpr uintptr_t kStep = 4;
    constexpr int kLongestGap = 256;
    std::map<uintptr_t, std::wstring> handles;
    DWORD flags;
    for (uintptr_t value = kStep, gap = 0; gap < kLongestGap; value += kStep) {
        const auto handle = reinterpret_cast<HANDLE>(value);
        if (!GetHandleInformation(handle, &flags)) {
            ++gap;
            continue;
        }
        gap = 0;
        handles.emplace(value, HandleType(handle));
    }
    return handles;
}

const char* GdiKind(DWORD type) {
    switch (type) {
        case OBJ_PEN:
        case OBJ_EXTPEN:
            return "pen";
        case OBJ_BRUSH:
            return "brush";
        case OBJ_DC:
            return "DC";
        case OBJ_MEMDC:
            return "memory DC";
        case OBJ_PAL:
            return "palette";
        case OBJ_FONT:
            return "font";
        case OBJ_BITMAP:
            return "bitmap";
        case OBJ_REGION:
            return "region";
        default:
            return "GDI object";
    }
}

// The whole handle of the object at the index, whose upper half changes each time the index is given out again.
uintptr_t GdiHandle(uintptr_t index, DWORD type) {
    for (uintptr_t upper = 1; upper <= UINT16_MAX; ++upper) {
        if (const uintptr_t handle = index | upper << 16; GetObjectType(reinterpret_cast<HGDIOBJ>(handle)) == type) {
            return handle;
        }
    }
    return index;
}

std::string WhereHeld(uintptr_t value);

// What tells one object of its kind from another: a bitmap's size, a region's bounds, a font's face; and where it is
// kept. Objects that are alike in that have one description.
std::string DescribeGdiObject(uintptr_t index, DWORD type) {
    const auto object = reinterpret_cast<HGDIOBJ>(index);
    char text[160];
    BITMAP bitmap{};
    RECT box{};
    LOGFONTA font{};
    LOGBRUSH brush{};
    if (type == OBJ_BITMAP && GetObjectA(object, sizeof bitmap, &bitmap)) {
        std::snprintf(text, sizeof text, "bitmap, %ld x %ld, %u bits%s", bitmap.bmWidth, bitmap.bmHeight,
                      bitmap.bmBitsPixel, bitmap.bmBits ? ", a DIB section" : "");
    } else if (type == OBJ_REGION && GetRgnBox(static_cast<HRGN>(object), &box)) {
        std::snprintf(text, sizeof text, "region, (%ld, %ld) to (%ld, %ld)", box.left, box.top, box.right, box.bottom);
    } else if (type == OBJ_BRUSH && GetObjectA(object, sizeof brush, &brush)) {
        // The system's colour brushes are all made before the first count, so asking for them makes none.
        int colour = 0;
        while (colour <= COLOR_MENUBAR &&
               (reinterpret_cast<uintptr_t>(GetSysColorBrush(colour)) & UINT16_MAX) != index) {
            ++colour;
        }
        const std::string system = colour <= COLOR_MENUBAR ? ", the system's for colour " + std::to_string(colour) : "";
        std::snprintf(text, sizeof text, "brush, style %u, colour %#08lx%s", brush.lbStyle, brush.lbColor,
                      system.c_str());
    } else if (type == OBJ_FONT && GetObjectA(object, sizeof font, &font)) {
        std::snprintf(text, sizeof text, "font, \"%s\" of height %ld", font.lfFaceName, font.lfHeight);
    } else {
        std::snprintf(text, sizeof text, "%s %#zx", GdiKind(type), index);
    }
    return text + WhereHeld(GdiHandle(index, type));
}

struct Module {
    uintptr_t base;
    uintptr_t end;
    std::string name;
    bool ofThisProgram;  // the program or a stand-in beside it, and not the library
};

std::wstring FolderOf(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::vector<Module> LoadedModules() {
    wchar_t program[MAX_PATH]{};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::vector<Module> modules;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL found = Module32First(snapshot, &entry); found; found = Module32Next(snapshot, &entry)) {
        const auto base = reinterpret_cast<uintptr_t>(entry.modBaseAddr);
        const std::wstring name = entry.szModule;
        const bool own = _wcsicmp(FolderOf(entry.szExePath).c_str(), FolderOf(program).c_str()) == 0;
        modules.push_back({base, base + entry.modBaseSize, {name.begin(), name.end()}, own});
    }
    CloseHandle(snapshot);
    return modules;
}

// Calls `found` with every aligned word of the writable memory in [begin, end) that holds `value`.
void FindWord(uintptr_t begin, uintptr_t end, uintptr_t value, const auto& found) {
    constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    for (uintptr_t at = begin; at < end;) {
        MEMORY_BASIC_INFORMATION region{};
        if (!VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region)) {
            return;
        }
        const uintptr_t regionEnd = std::min(end, reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize);
        if (region.State == MEM_COMMIT && (region.Protect & kWritable) && !(region.Protect & PAGE_GUARD)) {
            for (uintptr_t word = at & ~uintptr_t{7}; word + sizeof value <= regionEnd; word += sizeof value) {
                if (word >= at && *reinterpret_cast<const uintptr_t*>(word) == value) {
                    found(word);
                }
            }
        }
        at = regionEnd;
    }
}

// A place in a module's static data that holds a handle, directly or through a heap block, as a runtime's lock holds
// its event.
struct Keeper {
    const Module* module;  // null for a heap block that no module's data points to
    uintptr_t offset;
    size_t block;  // the heap block's size, or 0
};

void KeptInModules(const std::vector<Module>& modules, uintptr_t value, size_t block, std::vector<Keeper>& keepers) {
    for (const Module& module : modules) {
        FindWord(module.base, module.end, value, [&](uintptr_t word) {
            keepers.push_back({&module, word - module.base, block});
        });
    }
}

std::vector<Keeper> KeepersOf(const std::vector<Module>& modules, uintptr_t value) {
    // A small value may stand in a module's data as a mere number too, so the heap blocks are searched as well.
    std::vector<Keeper> keepers;
    KeptInModules(modules, value, 0, keepers);
    constexpr DWORD kLargestBlock = 64 << 10;
    constexpr DWORD kMaxHeaps = 64;
    HANDLE heaps[kMaxHeaps];
    const DWORD count = std::min(GetProcessHeaps(kMaxHeaps, heaps), kMaxHeaps);
    std::vector<std::pair<uintptr_t, size_t>> blocks;
    for (DWORD i = 0; i < count; ++i) {
        HeapLock(heaps[i]);
        for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(heaps[i], &entry);) {
            const auto start = reinterpret_cast<uintptr_t>(entry.lpData);
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) && entry.cbData <= kLargestBlock) {
                for (uintptr_t word = start; word + sizeof value <= start + entry.cbData; word += sizeof value) {
                    if (*reinterpret_cast<const uintptr_t*>(word) == value) {
                        blocks.emplace_back(start, entry.cbData);
                        break;
                    }
                }
            }
        }
        HeapUnlock(heaps[i]);
    }
    for (const auto& [start, size] : blocks) {
        const size_t before = keepers.size();
        KeptInModules(modules, start, size, keepers);
        if (keepers.size() == before) {
            keepers.push_back({nullptr, 0, size});
        }
    }
    return keepers;
}

// Only a heap block counts: a handle's value in static data itself may be a mere number there, 256 say, and so a handle
// of the library's could pass for the program's.
bool KeptByThisProgramOrARuntimeLock(const std::vector<Module>& modules, uintptr_t value) {
    const std::vector<Keeper> keepers = KeepersOf(modules, value);
    return std::ranges::any_of(keepers, [](const Keeper& keeper) {
        return keeper.module && keeper.block != 0 &&
               (keeper.module->ofThisProgram || keeper.module->base + keeper.offset == TheLibrarysRuntimeLock());
    });
}

// Where an open handle's value is kept. Nowhere in this process's memory is where Wine keeps its own records, and
// where a handle that was lost would be.
std::string WhereHeld(uintptr_t value) {
    const std::vector<Module> modules = LoadedModules();
    const std::vector<Keeper> keepers = KeepersOf(modules, value);
    if (keepers.empty()) {
        return "; its value is kept nowhere in the modules' data or the heaps";
    }
    std::string where;
    for (const Keeper& keeper : keepers) {
        char text[200];
        const char* module = keeper.module ? keeper.module->name.c_str() : "no module's data";
        if (keeper.block == 0) {
            std::snprintf(text, sizeof text, " at %s+%#zx", module, keeper.offset);
        } else if (keeper.module && keeper.module->base + keeper.offset == TheLibrarysRuntimeLock()) {
            std::snprintf(text, sizeof text,
                          " in a heap block of %zu bytes that the threading runtime's lock in %s points to",
                          keeper.block, module);
        } else if (keeper.module) {
            std::snprintf(text, sizeof text, " in a heap block of %zu bytes that %s+%#zx points to", keeper.block,
                          module, keeper.offset);
        } else {
            std::snprintf(text, sizeof text, " in a heap block of %zu bytes that no module's data points to",
                          keeper.block);
        }
        where += (where.empty() ? "; its value is kept" : ", and") + std::string(text);
    }
    return where;
}

std::string DescribeHandle(uintptr_t value, const std::wstring& type) {
    const auto handle = reinterpret_cast<HANDLE>(value);
    char text[160];
    if (type == L"Thread") {
        DWORD exitCode = 0;
        GetExitCodeThread(handle, &exitCode);
        const DWORD id = GetThreadId(handle);
        const std::string name = journal::NameOf(id);
        std::snprintf(text, sizeof text, "%ls %#zx, of thread %lu%s%s, %s", type.c_str(), value, id,
                      name.empty() ? "" : ", ", name.c_str(), exitCode == STILL_ACTIVE ? "running" : "ended");
    } else if (type == L"Event") {
        // What an event is for shows in its kind: a lock's is reset by the wait, a completion's stays set.
        using QueryEvent = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
        static const auto query = reinterpret_cast<QueryEvent>(
            reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryEvent")));
        struct {
            int kind;  // 0 manual reset, 1 reset by the wait
            LONG state;
        } basic{-1, -1};
        if (query) {
            query(handle, 0, &basic, sizeof basic, nullptr);
        }
        std::snprintf(text, sizeof text, "%ls %#zx, %s, %s", type.c_str(), value,
                      basic.kind == 0   ? "manual reset"
                      : basic.kind == 1 ? "reset by the wait"
                                        : "of unknown kind",
                      basic.state == 1   ? "set"
                      : basic.state == 0 ? "not set"
                                         : "in an unknown state");
    } else if (type == L"Process") {
        std::snprintf(text, sizeof text, "%ls %#zx, of process %lu", type.c_str(), value, GetProcessId(handle));
    } else {
        std::snprintf(text, sizeof text, "%ls %#zx", type.c_str(), value);
    }
    return text + WhereHeld(value);
}

void Print(const std::string& line) {
    std::printf("stress: %s\n", line.c_str());
}

// Prints how many more there are of each kind, and how many are new and gone, then describes the new ones. A kind
// that did not grow is shown too when objects of it that were not the library's are gone (`notTheLibrarysBefore`,
// described when they were counted), since the verdict then counts its new ones against the library.
template <typename Key, typename Kind>
void PrintNew(const std::map<Key, Kind>& now, const std::map<Key, Kind>& before,
              const std::map<Key, std::string>& notTheLibrarysBefore, const char* what, auto kindName, auto describe) {
    struct Change {
        int64_t added = 0;
        int64_t gone = 0;
        std::map<std::string, int> described;  // how many new ones each description has
        std::map<std::string, int> goneNotTheLibrarys;
    };
    std::map<Kind, Change> changes;
    const auto isNew = [](const auto& entry, const std::map<Key, Kind>& other) {
        const auto match = other.find(entry.first);
        return match == other.end() || match->second != entry.second;
    };
    for (const auto& entry : now) {
        if (!isNew(entry, before)) {
            continue;
        }
        Change& change = changes[entry.second];
        ++change.added;
        if (change.described.size() < kNamedPerKind) {
            ++change.described[describe(entry.first, entry.second)];
        }
    }
    for (const auto& entry : before) {
        if (!isNew(entry, now)) {
            continue;
        }
        Change& change = changes[entry.second];
        ++change.gone;
        if (const auto described = notTheLibrarysBefore.find(entry.first); described != notTheLibrarysBefore.end()) {
            ++change.goneNotTheLibrarys[described->second];
        }
    }
    const auto printAll = [](const std::map<std::string, int>& described) {
        for (const auto& [description, count] : described) {
            Print("    " + (count > 1 ? std::to_string(count) + " x " : std::string()) + description);
        }
    };
    for (const auto& [kind, change] : changes) {
        if (change.added > change.gone || !change.goneNotTheLibrarys.empty()) {
            Print(std::to_string(change.added - change.gone) + " more " + what + " of type " + kindName(kind) + ", " +
                  std::to_string(change.added) + " new and " + std::to_string(change.gone) + " gone; the new:");
            printAll(change.described);
        }
        if (!change.goneNotTheLibrarys.empty()) {
            Print("  and of the gone, these were not the library's:");
            printAll(change.goneNotTheLibrarys);
        }
    }
}

std::string Narrow(const std::wstring& text) {
    return {text.begin(), text.end()};
}

bool LibraryMakesFonts() {
    const HMODULE library = TheLibrary();
    return !library || Imports(library, "CreateFont");
}

bool SameFont(const LOGFONTA& a, const LOGFONTA& b) {
    return a.lfHeight == b.lfHeight && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           std::strcmp(a.lfFaceName, b.lfFaceName) == 0;
}

bool IsNonClientFont(HFONT font) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTA description{};
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) ||
        !GetObjectA(font, sizeof description, &description)) {
        return false;
    }
    return std::ranges::any_of(std::array{metrics.lfCaptionFont, metrics.lfSmCaptionFont, metrics.lfMenuFont,
                                          metrics.lfStatusFont, metrics.lfMessageFont},
                               [&](const LOGFONTA& font) { return SameFont(font, description); });
}

}  // namespace

Census Census::Take() {
    const auto still = messages::HoldStill();
    Census census;
    constexpr DWORD kMaxHeaps = 64;
    HANDLE heaps[kMaxHeaps];
    const DWORD count = GetProcessHeaps(kMaxHeaps, heaps);
    for (DWORD i = 0; i < count && i < kMaxHeaps; ++i) {
        HeapLock(heaps[i]);
        for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(heaps[i], &entry);) {
            census.m_heapBlocks[entry.cbData] += (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0;
        }
        HeapUnlock(heaps[i]);
    }
    for (uintptr_t index = 1; index <= UINT16_MAX; ++index) {
        if (const DWORD type = GetObjectType(reinterpret_cast<HGDIOBJ>(index))) {
            census.m_gdiObjects.emplace(index, type);
        }
    }
    census.m_handles = OpenHandles();

    const std::vector<Module> modules = LoadedModules();
    for (const auto& [value, type] : census.m_handles) {
        if (KeptByThisProgramOrARuntimeLock(modules, value)) {
            census.m_handlesNotTheLibrarys.emplace(value, DescribeHandle(value, type));
        }
    }
    const bool fontsAreTheSystems = !LibraryMakesFonts();
    for (const auto& [index, type] : census.m_gdiObjects) {
        census.m_regions += type == OBJ_REGION;
        const uintptr_t handle = GdiHandle(index, type);
        if (type == OBJ_FONT && fontsAreTheSystems && IsNonClientFont(reinterpret_cast<HFONT>(handle)) &&
            KeepersOf(modules, handle).empty()) {
            census.m_gdiNotTheLibrarys.emplace(index, DescribeGdiObject(index, type));
        }
    }
    census.m_regionsOfTheLibrary = LibraryRegions::Live();
    return census;
}

Census::NotTheLibrarys Census::NotTheLibrarysSince(const Census& before) const {
    // Those of `from` that `to` does not have as the same kind of object.
    const auto notIn = [](const std::map<uintptr_t, std::string>& from, const auto& objects, const auto& to) {
        return static_cast<int>(std::ranges::count_if(from, [&](const auto& described) {
            const uintptr_t key = described.first;
            const auto match = to.find(key);
            return match == to.end() || match->second != objects.at(key);
        }));
    };
    return {notIn(m_handlesNotTheLibrarys, m_handles, before.m_handles) -
                notIn(before.m_handlesNotTheLibrarys, before.m_handles, m_handles),
            notIn(m_gdiNotTheLibrarys, m_gdiObjects, before.m_gdiObjects) -
                notIn(before.m_gdiNotTheLibrarys, before.m_gdiObjects, m_gdiObjects) +
                (m_regions - m_regionsOfTheLibrary) - (before.m_regions - before.m_regionsOfTheLibrary)};
}

void Census::PrintGrowthSince(const Census& before, int64_t least) const {
    PrintNew(m_handles, before.m_handles, before.m_handlesNotTheLibrarys, "handles", Narrow, DescribeHandle);
    PrintNew(m_gdiObjects, before.m_gdiObjects, before.m_gdiNotTheLibrarys, "GDI objects", GdiKind, DescribeGdiObject);
    for (const auto& [size, count] : m_heapBlocks) {
        const auto earlier = before.m_heapBlocks.find(size);
        const int64_t grown = count - (earlier == before.m_heapBlocks.end() ? 0 : earlier->second);
        if (grown * static_cast<int64_t>(size) > least) {
            Print(std::to_string(grown) + " more heap blocks of " + std::to_string(size) + " bytes");
        }
    }
}

}  // namespace stress
