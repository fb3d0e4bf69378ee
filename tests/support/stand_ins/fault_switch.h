#pragma once

#include <atomic>
#include <cstring>

namespace test {

// Tells a stand-in which of its calls to fail. The stand-in asks Fails at the top of every call that can fail on
// Windows; a test fails the first call, then the second, and so on until none is left to fail.
//
// For any thread, and without locks, so that a stand-in and its test can share one. Names must be string literals.
class FaultSwitch {
public:
    // The n-th call from now on fails, counting from 1, and no other.
    void FailCall(int n) { Arm(n, false, nullptr); }
    // The n-th call from now on fails, and so does every later call of the same name.
    void FailFromCall(int n) { Arm(n, true, nullptr); }
    // Every call of this name fails.
    void FailEvery(const char* name) { Arm(0, true, name); }
    void Reset() { Arm(0, false, nullptr); }

    // The name of the call that has failed since the switch was set; null while none has.
    const char* failed() const { return m_failed; }

    bool Fails(const char* name) {
        const bool itsTurn = m_countdown > 0 && --m_countdown == 0;
        if (itsTurn && m_lasting) {
            m_broken = name;
        }
        const char* const broken = m_broken;
        if (!itsTurn && !(broken && std::strcmp(broken, name) == 0)) {
            return false;
        }
        m_failed = name;
        return true;
    }

private:
    void Arm(int countdown, bool lasting, const char* broken) {
        m_countdown = 0;
        m_broken = nullptr;
        m_failed = nullptr;
        m_lasting = lasting;
        m_broken = broken;
        m_countdown = countdown;
    }

    std::atomic<int> m_countdown = 0;
    std::atomic<bool> m_lasting = false;
    std::atomic<const char*> m_broken = nullptr;
    std::atomic<const char*> m_failed = nullptr;
};

}  // namespace test
