#pragma once

#include <windows.h>

namespace win32 {

// A plain lock that owns no kernel object: std::mutex of this runtime gets an event the first time it is contended, at
// any time in a long capture, which then looks like a handle that grew.
class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() { AcquireSRWLockExclusive(&m_lock); }
    void unlock() { ReleaseSRWLockExclusive(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

}  // namespace win32
