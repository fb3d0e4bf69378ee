#pragma once

// A reader-writer lock that prefers writers: once one waits, new readers queue behind it, except threads that hold
// reads already. Holds nest, and the writer may also take reads. A thread that holds only reads must not ask for the
// write lock, as it would wait for itself.
//
// The functions that return int give 0, or EBADF (also in errno) for a null lock.

#include <cstdint>

#include "xplatform/common/lock.h"
#include "xplatform/common/map.h"

struct ruvolock_rwlock;

// Null on failure.
ruvolock_rwlock* ruvolock_rwcreate();
int ruvolock_rwdestroy(ruvolock_rwlock* lock);

int ruvolock_rdlock(ruvolock_rwlock* lock);
int ruvolock_wrlock(ruvolock_rwlock* lock);

// Give EBUSY instead of queueing behind another thread. ruvolock_trywrlock still waits for readers to leave.
int ruvolock_tryrdlock(ruvolock_rwlock* lock);
int ruvolock_trywrlock(ruvolock_rwlock* lock);

// Releases the calling thread's latest hold; a thread without one changes nothing.
int ruvolock_rwunlock(ruvolock_rwlock* lock);

// Counts each thread's nested reads, so that only the outermost one reaches the wrapped lock.
struct ruvolock_reentry {
    explicit ruvolock_reentry(ruvolock_rwlock* wrapped) : lock(wrapped) {}

    ruvolock_rwlock* lock;                  // Not owned.
    ruvolock_section guard;                 // Guards `holders`.
    ruvo::map<uint32_t, uint32_t> holders;  // Thread id to count.
};

void ruvolock_reentry_rdlock(ruvolock_reentry* wrapper);
void ruvolock_reentry_unlock(ruvolock_reentry* wrapper);

// The counting alone. `enter` gives 1 when the thread was counted already, `leave` when its count has reached 0.
int ruvolock_reentry_enter(ruvolock_reentry* wrapper);
int ruvolock_reentry_leave(ruvolock_reentry* wrapper);
