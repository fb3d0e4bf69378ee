#pragma once

// Threads that can be asked to stop. A record is released by exactly one call of ruvothread_terminate or
// ruvothread_free.

#include <cstdint>

#include "xplatform/common/thread_keys.h"

struct ruvothread_t;

using ruvothread_function = void (*)(void* argument);

enum ruvothread_priority : uint32_t {
    RUVOTHREAD_PRIORITY_BELOW_NORMAL = 0,
    RUVOTHREAD_PRIORITY_NORMAL = 1,
    RUVOTHREAD_PRIORITY_TIME_CRITICAL = 2,  // As is every larger value.
};

// Starts a thread, which has its priority before its function runs. On failure: null, and the function never runs.
ruvothread_t* ruvothread_create(ruvothread_function function, void* argument, uint32_t priority);

// Asks the thread to stop, waits until its function has returned or the thread is dead, and releases the record.
// Must not be called on that thread. Returns 0, or EINVAL for null.
int ruvothread_terminate(ruvothread_t* thread);

// Waits for the thread's end without asking for it. Returns 0, or an errno value.
int ruvothread_wait(ruvothread_t* thread);

// Releases the record without stopping the thread, which runs on by itself.
void ruvothread_free(ruvothread_t* thread);

// Whether the calling thread has been asked to stop. True on a thread that ruvothread_create did not start.
bool ruvothread_shouldstop();

// 1 once the thread was asked to stop or its function has returned, else 0; EINVAL for null.
int ruvothread_isstopped(const ruvothread_t* thread);

uint32_t ruvothread_selfid();

// Returns 0.
int ruvothread_sleep(uint32_t milliseconds);
