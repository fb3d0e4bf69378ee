#include "tests/stress/journal.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace stress::journal {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kRemembered = 12;

struct Call {
    std::string text;
    bool finished = false;
};

// One thread's record.
struct Thread {
    std::mutex mutex;  // guards all below
    std::string name;
    std::array<Call, kRemembered> calls;
    size_t next = 0;                   // in calls, where the next one goes
    std::vector<size_t> open;          // indices of the calls under way, outermost first
    Clock::time_point outermostSince;  // when the outermost open call began
};

std::atomic<uint64_t> g_seed{0};

std::mutex g_threadsMutex;                       // guards g_threads
std::vector<std::shared_ptr<Thread>> g_threads;  // never shrinks, so a report shows threads that have ended too

Thread& ThisThread() {
    thread_local const std::shared_ptr<Thread> self = [] {
        auto thread = std::make_shared<Thread>();
        const std::lock_guard lock(g_threadsMutex);
        thread->name = "thread " + std::to_string(GetCurrentThreadId());
        g_threads.push_back(thread);
        return thread;
    }();
    return *self;
}

std::string Describe() {
    std::string report = "seed " + std::to_string(g_seed.load()) + "; the last calls of each thread, oldest first:\n";
    const std::lock_guard lock(g_threadsMutex);
    const auto now = Clock::now();
    for (const auto& thread : g_threads) {
        const std::lock_guard threadLock(thread->mutex);
        if (thread->calls[(thread->next + kRemembered - 1) % kRemembered].text.empty()) {
            continue;
        }
        report += "  " + thread->name;
        if (!thread->open.empty()) {
            const auto busy = std::chrono::duration_cast<std::chrono::milliseconds>(now - thread->outermostSince);
            report += ", busy for " + std::to_string(busy.count()) + " ms";
        }
        report += ":\n";
        for (size_t i = 0; i < kRemembered; ++i) {
            const Call& call = thread->calls[(thread->next + i) % kRemembered];
            if (!call.text.empty()) {
                report += (call.finished ? "      " : "    > ") + call.text + "\n";
            }
        }
    }
    return report;
}

// Where the address lies, as module and offset, which is what addr2line needs added to the module's image base.
std::string Locate(const void* address) {
    HMODULE module = nullptr;
    char path[MAX_PATH] = "no module";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char*>(address), &module)) {
        GetModuleFileNameA(module, path, MAX_PATH);
    }
    char text[MAX_PATH + 32];
    std::snprintf(
        text, sizeof text, "%s at offset 0x%llX", path,
        static_cast<unsigned long long>(static_cast<const char*>(address) - reinterpret_cast<const char*>(module)));
    return text;
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", record.ExceptionCode);
    std::string reason = std::string("crashed with exception ") + code + " in " + Locate(record.ExceptionAddress);
    // The handler runs on the stack of the thread that crashed, below the frames that led there.
    constexpr ULONG kFrames = 40;
    void* frames[kFrames];
    const USHORT count = RtlCaptureStackBackTrace(0, kFrames, frames, nullptr);
    reason += "\nstress: the crashed thread's stack, innermost first, from this handler on:";
    for (USHORT i = 0; i < count; ++i) {
        reason += "\n    " + Locate(frames[i]);
    }
    Fail(reason);
}

struct Watchdog {
    std::mutex mutex;  // guards stopping
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};

Watchdog g_watchdog;

// The longest that any thread has been inside one outermost call.
Clock::duration LongestBusy(std::string& who) {
    const auto now = Clock::now();
    Clock::duration longest{};
    const std::lock_guard lock(g_threadsMutex);
    for (const auto& thread : g_threads) {
        const std::lock_guard threadLock(thread->mutex);
        if (!thread->open.empty() && now - thread->outermostSince > longest) {
            longest = now - thread->outermostSince;
            who = thread->name;
        }
    }
    return longest;
}

}  // namespace

void SetSeed(uint64_t seed) {
    g_seed = seed;
}

void NameThread(const char* name) {
    Thread& thread = ThisThread();
    const std::lock_guard lock(thread.mutex);
    thread.name = name;
}

void Begin(const char* what, const std::string& arguments) {
    Thread& thread = ThisThread();
    const std::lock_guard lock(thread.mutex);
    if (thread.open.empty()) {
        thread.outermostSince = Clock::now();
    }
    // An open call that is about to be overwritten stays open in the count, not in the list.
    std::erase(thread.open, thread.next);
    thread.calls[thread.next] = {arguments.empty() ? what : std::string(what) + "(" + arguments + ")", false};
    thread.open.push_back(thread.next);
    thread.next = (thread.next + 1) % kRemembered;
}

void End() {
    Thread& thread = ThisThread();
    const std::lock_guard lock(thread.mutex);
    if (!thread.open.empty()) {
        thread.calls[thread.open.back()].finished = true;
        thread.open.pop_back();
    }
}

void Fail(const std::string& reason) {
    static std::atomic_flag failing;
    if (failing.test_and_set()) {
        for (;;) {
            Sleep(INFINITE);  // another thread is reporting and ending the process
        }
    }
    const std::string report = "stress: FAILED: " + reason + "\nstress: " + Describe();
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), EXIT_FAILURE);
    for (;;) {
        Sleep(INFINITE);
    }
}

void StartWatchdog(std::chrono::seconds limit) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(ReportCrash);
    g_watchdog.thread = std::thread([limit] {
        std::unique_lock lock(g_watchdog.mutex);
        while (!g_watchdog.wake.wait_for(lock, std::chrono::seconds(1), [] { return g_watchdog.stopping; })) {
            std::string who;
            if (LongestBusy(who) > limit) {
                Fail(who + " has been inside one call for more than " + std::to_string(limit.count()) + " s");
            }
        }
    });
}

void StopWatchdog() {
    {
        const std::lock_guard lock(g_watchdog.mutex);
        g_watchdog.stopping = true;
    }
    g_watchdog.wake.notify_all();
    g_watchdog.thread.join();
}

}  // namespace stress::journal
