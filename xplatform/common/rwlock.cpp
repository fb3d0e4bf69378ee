#include "xplatform/common/rwlock.h"

#include <cerrno>
#include <new>

#include "xplatform/common/event.h"
#include "xplatform/common/log.h"

struct ruvolock_rwlock {
    // A writer keeps the gate from the time it starts waiting for readers until it unlocks. A new reader only passes
    // through it, so nobody starts to read while a writer waits or writes.
    ruvolock_section gate;
    HANDLE readersGone = nullptr;  // Auto-reset. Only a hint: the writer looks at `readers` again when it wakes.

    ruvolock_section guard;                 // Guards the fields below.
    uint32_t writer = 0;                    // The thread that keeps the gate, or 0.
    uint32_t writerHolds = 0;               // It has entered the gate once for each.
    ruvo::map<uint32_t, uint32_t> readers;  // Thread id to count.
};

namespace {

constexpr char kTag[] = "lock";

using HoldCounts = ruvo::map<uint32_t, uint32_t>;

// True when that was the calling thread's last hold.
bool DropHold(HoldCounts& counts) {
    const auto own = counts.find(GetCurrentThreadId());
    return own != counts.end() && --own->value == 0 && counts.erase(own);
}

bool AddNestedRead(ruvolock_rwlock& lock) {
    const ruvolock_guard guard(&lock.guard);
    auto* own = lock.readers.find_node(GetCurrentThreadId());
    if (own) {
        ++own->value;
    }
    return own != nullptr;
}

bool HasReaders(ruvolock_rwlock& lock) {
    const ruvolock_guard guard(&lock.guard);
    return !lock.readers.empty();
}

// Called with the guard held.
void DropWriterHold(ruvolock_rwlock& lock) {
    if (--lock.writerHolds == 0) {
        lock.writer = 0;
    }
    ruvolock_unlock(&lock.gate);
}

// Called inside the gate. The writer's own reads count as further write holds.
int FinishReadLock(ruvolock_rwlock& lock) {
    const uint32_t self = GetCurrentThreadId();
    const ruvolock_guard guard(&lock.guard);
    if (lock.writer == self) {
        ++lock.writerHolds;
    } else {
        ++lock.readers[self];
        ruvolock_unlock(&lock.gate);
    }
    return 0;
}

// Called inside the gate.
int FinishWriteLock(ruvolock_rwlock& lock) {
    {
        const ruvolock_guard guard(&lock.guard);
        lock.writer = GetCurrentThreadId();
        ++lock.writerHolds;
    }
    while (HasReaders(lock)) {
        if (ruvoevent_wait(lock.readersGone) != 0) {
            ruvolock_rwunlock(&lock);
            return ruvolog_fail(EBADF, kTag, "something wrong with lock!");
        }
    }
    return 0;
}

}  // namespace

ruvolock_rwlock* ruvolock_rwcreate() {
    auto* lock = new (std::nothrow) ruvolock_rwlock;
    if (!lock) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "out of memory!");
        return nullptr;
    }
    lock->readersGone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!lock->readersGone) {
        delete lock;
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "failed to create event for new thread!");
        return nullptr;
    }
    return lock;
}

int ruvolock_rwdestroy(ruvolock_rwlock* lock) {
    if (!lock) {
        return ruvolog_fail(EBADF, kTag, "destroy illegal argument!");
    }
    ruvoevent_destroy(lock->readersGone);
    delete lock;
    return 0;
}

int ruvolock_rdlock(ruvolock_rwlock* lock) {
    if (!lock) {
        return ruvolog_fail(EBADF, kTag, "rdlock illegal argument!");
    }
    if (AddNestedRead(*lock)) {
        return 0;
    }
    ruvolock_lock(&lock->gate);
    return FinishReadLock(*lock);
}

int ruvolock_tryrdlock(ruvolock_rwlock* lock) {
    if (!lock) {
        return ruvolog_fail(EBADF, kTag, "tryrdlock illegal argument!");
    }
    return ruvolock_trylock(&lock->gate) == 0 ? FinishReadLock(*lock) : errno = EBUSY;
}

int ruvolock_wrlock(ruvolock_rwlock* lock) {
    if (!lock) {
        return ruvolog_fail(EBADF, kTag, "wrlock illegal argument!");
    }
    ruvolock_lock(&lock->gate);
    return FinishWriteLock(*lock);
}

int ruvolock_trywrlock(ruvolock_rwlock* lock) {
    if (!lock) {
        return ruvolog_fail(EBADF, kTag, "tryrwlock illegal argument!");
    }
    return ruvolock_trylock(&lock->gate) == 0 ? FinishWriteLock(*lock) : errno = EBUSY;
}

int ruvolock_rwunlock(ruvolock_rwlock* lock) {
    if (!lock) {
        return ruvolog_fail(EBADF, kTag, "unlock illegal argument!");
    }
    const ruvolock_guard guard(&lock->guard);
    if (lock->writer == GetCurrentThreadId()) {
        DropWriterHold(*lock);
    } else if (DropHold(lock->readers) && lock->readers.empty() && lock->writer != 0) {
        ruvoevent_signal(lock->readersGone);
    }
    return 0;
}

int ruvolock_reentry_enter(ruvolock_reentry* wrapper) {
    const ruvolock_guard guard(&wrapper->guard);
    return ++wrapper->holders[GetCurrentThreadId()] > 1 ? 1 : 0;
}

int ruvolock_reentry_leave(ruvolock_reentry* wrapper) {
    const ruvolock_guard guard(&wrapper->guard);
    return DropHold(wrapper->holders) ? 1 : 0;
}

void ruvolock_reentry_rdlock(ruvolock_reentry* wrapper) {
    if (ruvolock_reentry_enter(wrapper) == 0) {
        ruvolock_rdlock(wrapper->lock);
    }
}

void ruvolock_reentry_unlock(ruvolock_reentry* wrapper) {
    if (ruvolock_reentry_leave(wrapper) == 1) {
        ruvolock_rwunlock(wrapper->lock);
    }
}
