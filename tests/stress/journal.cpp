#include "tests/stress/journal.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "capture/win32/mutex.h"
#include "tests/stress/messages.h"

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
    DWORD id = 0;
    win32::Mutex mutex;  // guards all below
    std::string name;
    std::array<Call, kRemembered> calls;
    size_t next = 0;                   // in calls, where the next one goes
    std::vector<size_t> open;          // indices of the calls under way, outermost first
    Clock::time_point outermostSince;  // when the outermost open call began
    Clock::duration outermostAwake{};  // the awake time then
};

// How long the process has run as the watchdog saw it: a tick that comes far later than asked counts as a short one.
// A virtual machine that its host pauses, or a host that sleeps, stops every thread at once and then lets the clock
// jump; that time is no call's, and counting it would report a hang where there was none.
std::atomic<Clock::duration> g_awake{};
// The longest stretch that the watchdog was kept from running, as it is told in the run's summary.
std::atomic<Clock::duration> g_longestPause{};

std::atomic<uint64_t> g_seed{0};

// A report shows the threads that have ended too, the latest of them, as long as the run's memory stays flat.
constexpr size_t kRememberedEnded = 8;

win32::Mutex g_threadsMutex;                     // guards g_threads
std::vector<std::shared_ptr<Thread>> g_threads;  // oldest first

// Under g_threadsMutex. The records are not told when their threads end: a destructor at the end of a thread runs
// too late for some of the library's threads.
void ForgetEndedThreads() {
    const std::vector<uint32_t> live = LiveThreadIds();
    const auto ended = [&](const std::shared_ptr<Thread>& thread) {
        return std::ranges::find(live, thread->id) == live.end();
    };
    size_t endedCount = std::ranges::count_if(g_threads, ended);
    std::erase_if(g_threads, [&](const auto& thread) { return ended(thread) && endedCount-- > kRememberedEnded; });
}

thread_local Thread* t_self = nullptr;  // the calling thread's record, once it has one

// The calling thread's record, made when it first calls.
Thread& ThisThread() {
    Thread*& self = t_self;
    if (!self) {
        auto thread = std::make_shared<Thread>();
        thread->id = GetCurrentThreadId();
        thread->name = "thread " + std::to_string(thread->id);
        const std::lock_guard lock(g_threadsMutex);
        ForgetEndedThreads();
        g_threads.push_back(thread);
        self = thread.get();
    }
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

// Code outside every Windows module is the emulator's own, in a shared object of the host system that its process
// map names. An empty text where there is no such map.
std::string HostMapping(const void* address) {
    const HANDLE map =
        CreateFileA("Z:\\proc\\self\\maps", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (map == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string lines;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(map, chunk, sizeof chunk, &read, nullptr) && read > 0) {
        lines.append(chunk, read);
    }
    CloseHandle(map);
    const auto wanted = reinterpret_cast<uintptr_t>(address);
    for (size_t start = 0; start < lines.size();) {
        const size_t end = std::min(lines.find('\n', start), lines.size());
        const std::string line = lines.substr(start, end - start);
        start = end + 1;
        unsigned long long low = 0;
        unsigned long long high = 0;
        unsigned long long offset = 0;
        char path[512] = "";
        if (std::sscanf(line.c_str(), "%llx-%llx %*s %llx %*s %*s %511s", &low, &high, &offset, path) >= 3 &&
            wanted >= low && wanted < high) {
            char text[600];
            std::snprintf(text, sizeof text, "%s at file offset 0x%llX", path[0] ? path : "anonymous memory",
                          static_cast<unsigned long long>(wanted - low + offset));
            return text;
        }
    }
    return {};
}

// Where the address lies, as module and offset, which is what addr2line needs added to the module's image base.
std::string Locate(const void* address) {
    HMODULE module = nullptr;
    char path[MAX_PATH] = "no module";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char*>(address), &module)) {
        GetModuleFileNameA(module, path, MAX_PATH);
    } else if (const std::string host = HostMapping(address); !host.empty()) {
        return host;
    }
    char text[MAX_PATH + 32];
    std::snprintf(
        text, sizeof text, "%s at offset 0x%llX", path,
        static_cast<unsigned long long>(static_cast<const char*>(address) - reinterpret_cast<const char*>(module)));
    return text;
}

constexpr int kFrames = 32;

// The return addresses of a stack, innermost first, ending with a null one when there are fewer than kFrames.
using Trace = std::array<DWORD64, kFrames>;

// Walks the stack from a context of its thread. Allocates nothing, so that it may run inside an exception handler.
Trace Walk(CONTEXT context) {
    Trace trace{};
    for (int frame = 0; frame < kFrames && context.Rip != 0; ++frame) {
        trace[frame] = context.Rip;
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (!function) {
            // A leaf function: the return address is on top of the stack.
            context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
            context.Rsp += sizeof(DWORD64);
            continue;
        }
        void* handlerData = nullptr;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData, &establisher,
                         nullptr);
    }
    return trace;
}

// On one line, as module+offset, the module named only where it changes: a report that keeps every thread's stack
// short keeps the calls in view that come before it.
std::string Frames(const Trace& trace) {
    std::string frames = "\n   ";
    std::string lastModule;
    for (DWORD64 address : trace) {
        if (address == 0) {
            break;
        }
        HMODULE module = nullptr;
        char path[MAX_PATH] = "";
        if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<const char*>(address), &module) ||
            !GetModuleFileNameA(module, path, MAX_PATH)) {
            frames += " [" + Locate(reinterpret_cast<const void*>(address)) + "]";
            lastModule.clear();
            continue;
        }
        const char* name = std::strrchr(path, '\\') ? std::strrchr(path, '\\') + 1 : path;
        char offset[32];
        std::snprintf(offset, sizeof offset, "+0x%llX", static_cast<unsigned long long>(address - DWORD64(module)));
        frames += name == lastModule ? std::string(" ") + offset : std::string(" ") + name + offset;
        lastModule = name;
    }
    return frames;
}

std::string Unwind(const CONTEXT& context) {
    return Frames(Walk(context));
}

// Where this thread last threw a C++ exception. When nothing catches it, the stack between the throw and the
// function that gives up on it is gone by the time the runtime terminates, so every throw is traced as it is raised.
thread_local Trace t_lastThrow{};

// What GCC's runtime raises for a C++ throw.
constexpr DWORD kCxxThrowCode = 0x20474343;

LONG WINAPI TraceThrow(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode == kCxxThrowCode) {
        t_lastThrow = Walk(*exception->ContextRecord);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// The type and message of the exception that is being handled, and where it was thrown.
std::string DescribeUncaught() {
    // Before the rethrow below traces itself over it.
    const Trace thrown = t_lastThrow;
    std::string text = "terminated by an exception that nothing caught";
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) {
        return text + " (none is being handled)";
    }
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                           &std::free);
    text += std::string(": ") + (name ? name.get() : type->name());
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& caught) {
        text += std::string(", what(): ") + caught.what();
    } catch (...) {
    }
    const std::string who = t_self ? t_self->name : "thread " + std::to_string(GetCurrentThreadId());
    return text + "\nstress: the stack of the throwing thread (" + who + "), innermost first:" + Frames(thrown);
}

// Every other thread's stack, each taken while that thread is suspended.
std::string AllStacks() {
    std::string stacks;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL found = Thread32First(snapshot, &entry); found; found = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId()) {
            continue;
        }
        const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, entry.th32ThreadID);
        if (!thread) {
            continue;
        }
        CONTEXT context{};
        context.ContextFlags = CONTEXT_FULL;
        if (SuspendThread(thread) != static_cast<DWORD>(-1)) {
            // The stack is walked while it stands still, without allocating; what needs the heap or a lock that the
            // suspended thread may hold comes after.
            const bool taken = GetThreadContext(thread, &context);
            const Trace trace = taken ? Walk(context) : Trace{};
            ResumeThread(thread);
            if (taken) {
                const std::string name = NameOf(entry.th32ThreadID);
                stacks += "\n  thread " + std::to_string(entry.th32ThreadID) + (name.empty() ? "" : " (" + name + ")") +
                          ":" + Frames(trace);
            }
        }
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return stacks;
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", record.ExceptionCode);
    // A C++ exception that no frame catches, and none declared noexcept stops, ends here instead of in terminate.
    const char* what = record.ExceptionCode == kCxxThrowCode ? " (a C++ exception that nothing caught)" : "";
    std::string reason =
        std::string("crashed with exception ") + code + what + " in " + Locate(record.ExceptionAddress);
    const std::string who = t_self ? t_self->name : "thread " + std::to_string(GetCurrentThreadId());
    reason +=
        "\nstress: the stack of the crashed thread (" + who + "), innermost first:" + Unwind(*exception->ContextRecord);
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
    const Clock::duration awake = g_awake.load();
    Clock::duration longest{};
    const std::lock_guard lock(g_threadsMutex);
    for (const auto& thread : g_threads) {
        const std::lock_guard threadLock(thread->mutex);
        if (!thread->open.empty() && awake - thread->outermostAwake > longest) {
            longest = awake - thread->outermostAwake;
            who = thread->name;
        }
    }
    return longest;
}

}  // namespace

std::vector<uint32_t> LiveThreadIds() {
    std::vector<uint32_t> ids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL found = Thread32First(snapshot, &entry); found; found = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
            ids.push_back(entry.th32ThreadID);
        }
    }
    CloseHandle(snapshot);
    return ids;
}

void SetSeed(uint64_t seed) {
    g_seed = seed;
}

std::string NameOf(uint32_t threadId) {
    const std::lock_guard lock(g_threadsMutex);
    for (const auto& thread : g_threads) {
        if (thread->id == threadId) {
            const std::lock_guard threadLock(thread->mutex);
            return thread->name;
        }
    }
    return {};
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
        thread.outermostAwake = g_awake.load();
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

void Fail(const std::string& reason, const std::string& details) {
    static std::atomic_flag failing;
    if (failing.test_and_set()) {
        for (;;) {
            Sleep(INFINITE);  // another thread is reporting and ending the process
        }
    }
    const std::string lastMessages = messages::Describe();
    const std::string report = "stress: FAILED: " + reason + "\nstress: " + Describe() +
                               (lastMessages.empty() ? "" : "stress: " + lastMessages) + details;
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
    // The runtime's own ways out, which end the process without an exception.
    std::signal(SIGABRT, [](int) { Fail("aborted"); });
    AddVectoredExceptionHandler(TRUE, TraceThrow);
    std::set_terminate([] { Fail(DescribeUncaught()); });
    g_watchdog.thread = std::thread([limit] {
        constexpr auto kTick = std::chrono::seconds(1);
        constexpr auto kLongestTick = 3 * kTick;  // what a loaded machine may take for one
        std::unique_lock lock(g_watchdog.mutex);
        for (auto last = Clock::now(); !g_watchdog.wake.wait_for(lock, kTick, [] { return g_watchdog.stopping; });) {
            const auto now = Clock::now();
            const auto tick = now - std::exchange(last, now);
            g_awake.store(g_awake.load() + std::min<Clock::duration>(tick, kLongestTick));
            messages::WatchNewThreads();
            if (tick > kLongestTick && tick > g_longestPause.load()) {
                g_longestPause.store(tick);
            }
            std::string who;
            if (LongestBusy(who) > limit) {
                // Unwinding may need a lock that a suspended thread holds, so it gets a while and no more.
                struct Stacks {
                    win32::Mutex mutex;  // guards text
                    std::string text = " not taken in time";
                };
                const auto stacks = std::make_shared<Stacks>();
                std::thread([stacks] {
                    std::string text = AllStacks();
                    const std::lock_guard stacksLock(stacks->mutex);
                    stacks->text = std::move(text);
                }).detach();
                Sleep(10'000);
                const std::lock_guard stacksLock(stacks->mutex);
                Fail(who + " has been inside one call for more than " + std::to_string(limit.count()) + " s",
                     "stress: the stacks of the other threads, innermost first:" + stacks->text + "\n");
            }
        }
    });
}

std::chrono::seconds LongestPause() {
    return std::chrono::duration_cast<std::chrono::seconds>(g_longestPause.load());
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
