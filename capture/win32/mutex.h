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
    friend class ConditionVariable;

    SRWLOCK m_lock = SRWLOCK_INIT;
};

// A condition variable for a Mutex, which owns no kernel object either.
class ConditionVariable {
public:
    ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    // Lets go of the mutex, which the caller holds, until notified or until the time is up, and takes it again. It may
    // also wake without either.
    void WaitFor(Mutex& mutex, DWORD milliseconds) {
        SleepConditionVariableSRW(&m_variable, &mutex.m_lock, milliseconds, 0);
    }
    void NotifyAll() { WakeAllConditionVariable(&m_variable); }

private:
    CONDITION_VARIABLE m_variable = CONDITION_VARIABLE_INIT;
};

}  // namespace win32
