#pragma once

#include <mutex>
#include <string>

#include "capture/win32/mutex.h"

namespace stress {

// The window messages that each thread of this process took from its queue last, so that a report on a thread that
// spins in a message loop can say what keeps it there. They are seen from outside, through a message hook of this
// program on each thread; the library knows nothing of it.
namespace messages {

// Hooks the threads of the process that are not hooked yet, and lets go of those that have ended. The watchdog calls
// it on every tick; a thread is watched from the first tick of its life on. One that took the id of a thread that
// ended since the last tick would go unwatched, but Wine gives an id out again only after hundreds of other threads.
void WatchNewThreads();

// While the result lives, the watch opens no handle of its own, so that a count of the process's handles sees none.
[[nodiscard]] std::unique_lock<win32::Mutex> HoldStill();

// Each watched thread's last messages, oldest first, with how many it took in all and since the last tick. It takes
// no lock, so that it may run while any thread is stopped anywhere; an entry written meanwhile may come out torn.
std::string Describe();

}  // namespace messages
}  // namespace stress
