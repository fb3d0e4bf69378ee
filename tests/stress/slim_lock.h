#pragma once

#include <windows.h>

namespace stress {

// The program's own bookkeeping locks. A contended std::mutex of this runtime makes an event the first time it is
// contended, which may be in the middle of a run, and would count as the library's leak; these hold no kernel object.
class SlimLock {
public:
    SlimLock() = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;

    void lock() { AcquireSRWLockExclusive(&m_lock); }
    void unlock() { ReleaseSRWLockExclusive(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

}  // namespace stress
