#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace stress {

// What every thread of the run is doing and did last, so that a hang or a crash can say which calls led to it.
// Each thread writes its own entries; the watchdog and the crash report read them all.
namespace journal {

// Printed with every report, so that the run can be replayed.
void SetSeed(uint64_t seed);

// Names the calling thread in reports. Threads that never call this (the library's own) are numbered.
void NameThread(const char* name);

// The name that the thread of this id has in reports; empty for one that never called here.
std::string NameOf(uint32_t threadId);

// The ids of the threads of this process that are there now.
std::vector<uint32_t> LiveThreadIds();

// Marks the start and the end of a call on this thread. Calls may nest, as a callback's calls do.
void Begin(const char* what, const std::string& arguments = {});
void End();

// A call made for the length of a scope.
class Entry {
public:
    explicit Entry(const char* what, const std::string& arguments = {}) { Begin(what, arguments); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() { End(); }
};

// Ends the process with `reason`, the seed, every thread's last calls, the window messages that each thread took last
// and then `details` on standard error.
[[noreturn]] void Fail(const std::string& reason, const std::string& details = {});

// Watches for a call that runs longer than `limit`, and fails the run when one does. Also reports a crash.
void StartWatchdog(std::chrono::seconds limit);
void StopWatchdog();

// The longest time for which the whole process stood still, as it does while a host pauses its virtual machine: the
// watchdog counts no call's time for it. Zero when that never happened.
std::chrono::seconds LongestPause();

}  // namespace journal
}  // namespace stress
