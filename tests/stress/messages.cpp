/*
 * Keeps, for each watched thread, a ring of the messages it last took from its queue, and turns
 * the rings into text on request. WatchNewThreads compares a fixed table of records with the list
 * of live threads: it frees the records of ended threads, hooks new ones through Watch and notes
 * the time of the look. From then on Took runs on the hooked thread and writes to that thread's
 * record, while Describe reads the records from whichever thread asks. Both go through atomics
 * alone; the mutex covers just the listing of threads.
 */
#include "tests/stress/messages.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <vector>

#include "tests/stress/journal.h"

namespace stress::messages {
namespace {

constexpr size_t kRemembered = 8;
// More than the run ever has at once: its callers and windows, the library's threads and Wine's.
constexpr size_t kThreads = 256;

// Each field is atomic by itself, which keeps a reader on another thread free of data races, but
// the four are not written as one: a reader may meet the window of one message with the code of
// another.
struct Message {
    std::atomic<HWND> window{nullptr};
    std::atomic<UINT> code{0};
    std::atomic<WPARAM> wParam{0};
    std::atomic<LPARAM> lParam{0};
};

// One thread's record. Only the watchdog gives it to a thread and takes it back, once that thread has ended; only that
// thread writes its messages.
struct Watched {
    std::atomic<DWORD> threadId{0};  // 0 while the record is free
    HHOOK hook = nullptr;
    // Both the total and the number of the next message. After 11 messages the ring holds numbers
    // 3 to 10, with number 10 in slot 2.
    std::atomic<uint64_t> taken{0};
    std::array<Message, kRemembered> last;  // the one taken as number n at n % kRemembered
    std::atomic<uint64_t> takenAtLastLook{0};
};

std::array<Watched, kThreads> g_watched;
// It never shrinks: a freed record below it stays in the searched range and is passed over by its
// id of 0.
std::atomic<size_t> g_inUse{0};  // no record at or past it was ever given out
std::atomic<ULONGLONG> g_lastLook{0};
win32::Mutex g_still;  // held while the watch looks for threads, which takes a handle

// Null for a thread without a record. The acquire load of the id pairs with the release store in
// Watch, so a thread that finds its id also sees the counters already reset. Do not ask for id 0,
// which would match a free record.
Watched* RecordOf(DWORD threadId) {
    const size_t used = g_inUse.load(std::memory_order_acquire);
    for (size_t i = 0; i < used; ++i) {
        if (g_watched[i].threadId.load(std::memory_order_acquire) == threadId) {
            return &g_watched[i];
        }
    }
    return nullptr;
}

// Runs on the hooked thread, for each message that it looks at.
LRESULT CALLBACK Took(int code, WPARAM removal, LPARAM lParam) {
    // A peek with PM_NOREMOVE comes through the hook too and leaves the message in the queue, so
    // counting it would list the same message again when it is taken.
    if (code == HC_ACTION && removal == PM_REMOVE) {
        if (Watched* const self = RecordOf(GetCurrentThreadId())) {
            const MSG& message = *reinterpret_cast<const MSG*>(lParam);
            const uint64_t number = self->taken.load(std::memory_order_relaxed);
            Message& entry = self->last[number % kRemembered];
            entry.window.store(message.hwnd, std::memory_order_relaxed);
            entry.code.store(message.message, std::memory_order_relaxed);
            entry.wParam.store(message.wParam, std::memory_order_relaxed);
            entry.lParam.store(message.lParam, std::memory_order_relaxed);
            // The count rises only after the fields are stored, and with release, so a reader that
            // sees the new count finds this entry filled.
            self->taken.store(number + 1, std::memory_order_release);
        }
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

// With the table full the thread stays unwatched, and the next look tries again because RecordOf
// still finds nothing for it.
void Watch(DWORD threadId) {
    Watched* free = nullptr;
    for (size_t i = 0; i < kThreads && !free; ++i) {
        free = g_watched[i].threadId.load(std::memory_order_relaxed) == 0 ? &g_watched[i] : nullptr;
    }
    if (!free) {
        return;
    }
    // The thread that had the record last has ended, so nothing writes to it now.
    free->taken.store(0, std::memory_order_relaxed);
    free->takenAtLastLook.store(0, std::memory_order_relaxed);
    // The id and the bound below must be in place before the hook is set: the hooked thread may
    // take a message at once, and Took finds its record through them.
    free->threadId.store(threadId, std::memory_order_release);
    const size_t index = static_cast<size_t>(free - g_watched.data());
    if (g_inUse.load(std::memory_order_relaxed) <= index) {
        g_inUse.store(index + 1, std::memory_order_release);
    }
    // The hook is this thread's, and calls back on the hooked one.
    free->hook = SetWindowsHookExW(WH_GETMESSAGE, Took, nullptr, threadId);
    // Without a hook the record goes back to the free ones, so the next look tries this thread
    // anew.
    if (!free->hook) {
        free->threadId.store(0, std::memory_order_release);
    }
}

std::string Hex(uintptr_t value) {
    // "0x", at most 16 digits and the terminator make 19 characters.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string NameOfMessage(UINT code) {
    switch (code) {
        case WM_NULL:
            return "WM_NULL";
        case WM_PAINT:
            return "WM_PAINT";
        case WM_TIMER:
            return "WM_TIMER";
        case WM_CLOSE:
            return "WM_CLOSE";
        case WM_QUIT:
            return "WM_QUIT";
        case WM_MOUSEMOVE:
            return "WM_MOUSEMOVE";
        default:
            break;
    }
    // WM_APP is 0x8000, so 0x8005 becomes "WM_APP+5".
    if (code >= WM_APP && code <= 0xBFFF) {
        return "WM_APP+" + std::to_string(code - WM_APP);
    }
    if (code >= WM_USER && code < WM_APP) {
        return "WM_USER+" + std::to_string(code - WM_USER);
    }
    // This range belongs to RegisterWindowMessage, whose names can be looked up like those of
    // clipboard formats. A number without a name falls through to plain hex.
    char registered[128];
    if (code >= 0xC000 && code <= 0xFFFF && GetClipboardFormatNameA(code, registered, sizeof registered) > 0) {
        return std::string("\"") + registered + "\"";
    }
    return Hex(code);
}

std::string Describe(const Message& message) {
    const HWND window = message.window.load(std::memory_order_relaxed);
    std::string text = NameOfMessage(message.code.load(std::memory_order_relaxed));
    char className[128];
    // Messages posted to a thread rather than to a window carry a null handle. For the others the
    // class is looked up now, not when the message was taken, so a window destroyed since then has
    // none.
    if (!window) {
        text += " to the thread";
    } else if (GetClassNameA(window, className, sizeof className) > 0) {
        text += " to " + Hex(reinterpret_cast<uintptr_t>(window)) + " of class " + className;
    } else {
        text += " to " + Hex(reinterpret_cast<uintptr_t>(window)) + ", gone since";
    }
    return text + ", wParam " + Hex(message.wParam.load(std::memory_order_relaxed)) + ", lParam " +
           Hex(static_cast<uintptr_t>(message.lParam.load(std::memory_order_relaxed)));
}

}  // namespace

std::unique_lock<win32::Mutex> HoldStill() {
    return std::unique_lock(g_still);
}

void WatchNewThreads() {
    // The lock ends with the lambda, so it is not held while hooks are removed and set below.
    const std::vector<uint32_t> live = [] {
        const auto still = HoldStill();
        return journal::LiveThreadIds();
    }();
    const size_t used = g_inUse.load(std::memory_order_acquire);
    // Ended threads are let go before new ones are added, so that Watch can reuse their records in
    // the same look.
    for (size_t i = 0; i < used; ++i) {
        Watched& watched = g_watched[i];
        const DWORD id = watched.threadId.load(std::memory_order_relaxed);
        if (id != 0 && std::ranges::find(live, id) == live.end()) {
            UnhookWindowsHookEx(watched.hook);
            watched.hook = nullptr;
            watched.threadId.store(0, std::memory_order_release);
        } else if (id != 0) {
            watched.takenAtLastLook.store(watched.taken.load(std::memory_order_acquire), std::memory_order_relaxed);
        }
    }
    for (const uint32_t id : live) {
        if (!RecordOf(id)) {
            Watch(id);
        }
    }
    g_lastLook.store(GetTickCount64(), std::memory_order_relaxed);
}

std::string Describe() {
    std::string report;
    const size_t used = g_inUse.load(std::memory_order_acquire);
    for (size_t i = 0; i < used; ++i) {
        const Watched& watched = g_watched[i];
        const DWORD id = watched.threadId.load(std::memory_order_acquire);
        // Read once, so that the total, the recent count and the bounds of the ring agree even if
        // the thread goes on taking messages.
        const uint64_t taken = watched.taken.load(std::memory_order_acquire);
        if (id == 0 || taken == 0) {
            continue;
        }
        const std::string name = journal::NameOf(id);
        // With 20 taken and 15 at the last look this gives 5. A look between the two loads can
        // leave the second number larger, and min then gives 0 instead of an unsigned wrap.
        const uint64_t recently = taken - std::min(taken, watched.takenAtLastLook.load(std::memory_order_relaxed));
        report += "  " + (name.empty() ? "thread " + std::to_string(id) : name) + ": " + std::to_string(taken) +
                  " taken, " + std::to_string(recently) + " of them in the last " +
                  std::to_string(GetTickCount64() - g_lastLook.load(std::memory_order_relaxed)) + " ms:\n";
        // With 11 taken it runs from 3 to 10, with 5 taken from 0 to 4.
        for (uint64_t number = taken - std::min<uint64_t>(taken, kRemembered); number < taken; ++number) {
            report += "      " + Describe(watched.last[number % kRemembered]) + "\n";
        }
    }
    return report.empty() ? report : "the window messages that each thread took last, oldest first:\n" + report;
}

}  // namespace stress::messages
