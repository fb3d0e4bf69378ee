#include "network/serialisation/tag_st_obj.h"

uint32_t tag_st_obj::add_ref_read(bool) {
    if (!m_lock) {
        return ++m_count;
    }
    ruvolock_reentry_rdlock(m_lock);
    return add_locked_ref();
}

uint32_t tag_st_obj::add_ref_write() {
    if (!m_lock) {
        return ++m_count;
    }
    ruvolock_wrlock(m_lock->lock);
    // The wrapper gives back one hold for each thread, so a nested one must not stay.
    if (ruvolock_reentry_enter(m_lock) != 0) {
        ruvolock_rwunlock(m_lock->lock);
    }
    return add_locked_ref();
}

bool tag_st_obj::release() {
    if (drop_locked_ref()) {
        ruvolock_reentry_unlock(m_lock);
    }
    if (--m_count != 0) {
        return false;
    }
    delete this;
    return true;
}

uint32_t tag_st_obj::add_locked_ref() {
    const ruvolock_guard guard(&m_guard);
    ++m_locked_refs[GetCurrentThreadId()];
    return ++m_count;
}

bool tag_st_obj::drop_locked_ref() {
    const ruvolock_guard guard(&m_guard);
    const auto held = m_locked_refs.find(GetCurrentThreadId());
    if (held == m_locked_refs.end()) {
        return false;
    }
    if (--held->value == 0) {
        m_locked_refs.erase(held);
    }
    return true;
}
