#pragma once

#include <atomic>
#include <cstdint>

#include "xplatform/common/rwlock.h"

// A counted object whose references can each hold an attached reader-writer lock. Any thread may take a reference, and
// releases it on the same thread. The creator's reference holds no lock.
class tag_st_obj {
public:
    virtual ~tag_st_obj() = default;

    // Call it before the object is shared. The lock is not owned, and may serve several objects.
    void attach_lock(ruvolock_reentry* lock) { m_lock = lock; }

    // Return the new count. A thread that holds the lock only for reading must not ask to write: it would wait for
    // itself.
    uint32_t add_ref_read(bool unused_flag = false);
    uint32_t add_ref_write();

    // Returns true when this was the last reference and the object is gone.
    bool release();

private:
    uint32_t add_locked_ref();
    bool drop_locked_ref();

    ruvolock_reentry* m_lock = nullptr;
    std::atomic<uint32_t> m_count = 1;

    // The count cannot tell which references hold the lock, as the creator's need not be the last to go.
    ruvolock_section m_guard;                     // Guards m_locked_refs.
    ruvo::map<uint32_t, uint32_t> m_locked_refs;  // Thread id to count.
};
