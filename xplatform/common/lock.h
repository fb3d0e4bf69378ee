#pragma once

// Critical sections. The functions that return int give 0, or EBADF (also in errno) for a null section.

#include <windows.h>

void ruvolock_init(CRITICAL_SECTION* section);
int ruvolock_destroy(CRITICAL_SECTION* section);
int ruvolock_lock(CRITICAL_SECTION* section);
int ruvolock_unlock(CRITICAL_SECTION* section);

// Gives 1 when another thread holds the section.
int ruvolock_trylock(CRITICAL_SECTION* section);

// Destroys and deletes a section that came from `new CRITICAL_SECTION`.
int ruvolock_free(CRITICAL_SECTION* section);

// A critical section that initialises and destroys itself.
struct ruvolock_section : CRITICAL_SECTION {
    ruvolock_section() { ruvolock_init(this); }
    ruvolock_section(const ruvolock_section&) = delete;
    ruvolock_section& operator=(const ruvolock_section&) = delete;
    ~ruvolock_section() { ruvolock_destroy(this); }
};

// Holds a section for a scope.
class ruvolock_guard {
public:
    explicit ruvolock_guard(CRITICAL_SECTION* section) : m_section(section) { ruvolock_lock(m_section); }
    ruvolock_guard(const ruvolock_guard&) = delete;
    ruvolock_guard& operator=(const ruvolock_guard&) = delete;
    ~ruvolock_guard() { ruvolock_unlock(m_section); }

private:
    CRITICAL_SECTION* m_section;
};

// The same for an optional lock: a null section is no error.
class ruvolock_quiet_guard {
public:
    explicit ruvolock_quiet_guard(CRITICAL_SECTION* section) : m_section(section) {
        if (m_section) {
            ruvolock_lock(m_section);
        }
    }
    ruvolock_quiet_guard(const ruvolock_quiet_guard&) = delete;
    ruvolock_quiet_guard& operator=(const ruvolock_quiet_guard&) = delete;
    ~ruvolock_quiet_guard() {
        if (m_section) {
            ruvolock_unlock(m_section);
        }
    }

private:
    CRITICAL_SECTION* m_section;
};
