#include "tests/support/resource_counts.h"

#include <windows.h>

#include <tlhelp32.h>

#include "tests/support/wait.h"

namespace test {
namespace {

int CountHandles() {
    constexpr uintptr_t kStep = 4;
    constexpr int kLongestGap = 256;
    int count = 0;
    DWORD flags;
    // Values are handed out lowest first.
    for (uintptr_t value = kStep, gap = 0; gap < kLongestGap; value += kStep) {
        const bool open = GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags);
        count += open;
        gap = open ? 0 : gap + 1;
    }
    return count;
}

int CountGdiObjects() {
    int count = 0;
    for (uintptr_t index = 1; index <= UINT16_MAX; ++index) {
        count += GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0;
    }
    return count;
}

int CountThreads() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    int count = 0;
    for (BOOL found = Thread32First(snapshot, &thread); found; found = Thread32Next(snapshot, &thread)) {
        count += thread.th32OwnerProcessID == GetCurrentProcessId();
    }
    CloseHandle(snapshot);
    return count;
}

}  // namespace

ResourceCounts ResourceCounts::Now() {
    return {CountHandles(), CountGdiObjects(), CountThreads()};
}

std::ostream& operator<<(std::ostream& out, const ResourceCounts& counts) {
    return out << counts.handles << " handles, " << counts.gdiObjects << " GDI objects, " << counts.threads
               << " threads";
}

bool SettlesWithin(const ResourceCounts& limit) {
    constexpr std::chrono::seconds kSettlingTime{3};
    return WaitUntil(
        [&] {
            const ResourceCounts now = ResourceCounts::Now();
            return now.handles <= limit.handles && now.gdiObjects <= limit.gdiObjects && now.threads <= limit.threads;
        },
        kSettlingTime);
}

bool LeavesNothingBehind(const std::function<void()>& scenario) {
    constexpr int kRuns = 4;
    for (int run = 0; run < kRuns; ++run) {
        const ResourceCounts before = ResourceCounts::Now();
        scenario();
        if (SettlesWithin(before)) {
            return true;
        }
    }
    return false;
}

size_t HeapBytesInUse() {
    constexpr DWORD kMaxHeaps = 64;
    HANDLE heaps[kMaxHeaps];
    const DWORD count = GetProcessHeaps(kMaxHeaps, heaps);
    size_t bytes = 0;
    for (DWORD i = 0; i < count && i < kMaxHeaps; ++i) {
        HeapLock(heaps[i]);
        for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(heaps[i], &entry);) {
            bytes += (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) ? entry.cbData : 0;
        }
        HeapUnlock(heaps[i]);
    }
    return bytes;
}

}  // namespace test
