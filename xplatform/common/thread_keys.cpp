#include "xplatform/common/thread_keys.h"

#include <windows.h>

#include <cerrno>
#include <type_traits>

#include "xplatform/common/fixed_sorted_array.h"
#include "xplatform/common/log.h"
#include "xplatform/common/process_exit.h"

namespace {

constexpr char kTag[] = "thread";

struct KeyEntry {
    uint32_t key;
    uint32_t index;
};

// Every log line reads the table, so it and its lock need neither construction nor destruction.
constinit ruvo::fixed_sorted_array<KeyEntry, kRuvoThreadMaxKeys> ruvothread_keytable;
static_assert(std::is_trivially_destructible_v<decltype(ruvothread_keytable)>);
constinit SRWLOCK g_keyTableLock = SRWLOCK_INIT;

// Holds the table's lock, except at exit, when a dead thread may own it. The table then counts as empty and full.
class KeyTableLock {
public:
    KeyTableLock() {
        if (m_held) {
            AcquireSRWLockExclusive(&g_keyTableLock);
        }
    }
    KeyTableLock(const KeyTableLock&) = delete;
    KeyTableLock& operator=(const KeyTableLock&) = delete;
    ~KeyTableLock() {
        if (m_held) {
            ReleaseSRWLockExclusive(&g_keyTableLock);
        }
    }

    explicit operator bool() const { return m_held; }

private:
    const bool m_held = !ruvo_process_is_exiting();
};

// These three are called with the lock held. Null stands for "absent" and for "full".
KeyEntry* ruvothread_keytable_find(uint32_t key) {
    KeyEntry* entry = ruvothread_keytable.find(key);
    return entry != ruvothread_keytable.end() ? entry : nullptr;
}

KeyEntry* ruvothread_keytable_insert(uint32_t key) {
    KeyEntry* entry = ruvothread_keytable.insert(key);
    return entry != ruvothread_keytable.end() ? entry : nullptr;
}

void ruvothread_keytable_erase(uint32_t key) {
    ruvothread_keytable.erase(key);
}

uint32_t FindIndex(uint32_t key) {
    const KeyTableLock lock;
    const KeyEntry* entry = lock ? ruvothread_keytable_find(key) : nullptr;
    return entry ? entry->index : kRuvoThreadNoIndex;
}

const struct KeyTableCleanUp {
    ~KeyTableCleanUp() { ruvothread_keytable_destroy(); }
} g_cleanUp;

}  // namespace

uint32_t ruvothread_allockey(uint32_t key) {
    const KeyTableLock lock;
    if (!lock) {
        return kRuvoThreadNoIndex;
    }
    if (const KeyEntry* known = ruvothread_keytable_find(key)) {
        return known->index;
    }
    KeyEntry* entry = ruvothread_keytable_insert(key);
    if (!entry) {
        return kRuvoThreadNoIndex;
    }
    entry->index = TlsAlloc();
    if (entry->index == TLS_OUT_OF_INDEXES) {
        ruvothread_keytable_erase(key);
        return kRuvoThreadNoIndex;
    }
    return entry->index;
}

uint32_t ruvothread_findkey(uint32_t key) {
    const uint32_t index = FindIndex(key);
    return index != kRuvoThreadNoIndex ? index : 0;
}

void* ruvothread_getkeyvalue(uint32_t key) {
    const uint32_t index = FindIndex(key);
    return index != kRuvoThreadNoIndex ? TlsGetValue(index) : nullptr;
}

int ruvothread_setkey(uint32_t key, void* value) {
    const uint32_t index = ruvothread_allockey(key);
    if (index == kRuvoThreadNoIndex) {
        return ruvolog_fail(ENOMEM, kTag, "out of memory!");
    }
    return TlsSetValue(index, value) ? 0 : 1;
}

int ruvothread_setkeyvalue(uint32_t key, void* value) {
    if (key >= RUVOTHREAD_KEY_NAME) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "key[%u] exceeds max value[%u]!", key, RUVOTHREAD_KEY_NAME);
        return errno = ERANGE;
    }
    return ruvothread_setkey(key, value);
}

int ruvothread_setname(const char* name) {
    return ruvothread_setkey(RUVOTHREAD_KEY_NAME, const_cast<char*>(name));
}

void ruvothread_keytable_init() {
    if (const KeyTableLock lock; lock) {
        ruvothread_keytable.clear();
    }
}

void ruvothread_keytable_destroy() {
    if (const KeyTableLock lock; lock) {
        for (const KeyEntry& entry : ruvothread_keytable) {
            TlsFree(entry.index);
        }
        ruvothread_keytable.clear();
    }
}
