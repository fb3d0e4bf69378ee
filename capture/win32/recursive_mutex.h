#pragma once

#include <windows.h>

namespace win32 {

// In place of std::recursive_mutex, whose memory and event MinGW's runtime never frees, and of std::mutex, which gets
// an event the first time it is contended: at any time in a long capture.
class RecursiveMutex {
public:
    RecursiveMutex() { InitializeCriticalSection(&m_section); }
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;
    ~RecursiveMutex() { DeleteCriticalSection(&m_section); }

    void lock() { EnterCriticalSection(&m_section); }
    void unlock() { LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section;
};

}  // namespace win32
