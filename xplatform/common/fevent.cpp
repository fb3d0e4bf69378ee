#include "xplatform/common/fevent.h"

#include <winsock2.h>

#include <atomic>
#include <cerrno>

#include "xplatform/common/clock.h"
#include "xplatform/common/log.h"
#include "xplatform/common/ref_ptr.h"
#include "xplatform/common/thread.h"

static_assert(kRuvoFEventCapacity <= FD_SETSIZE);

namespace {

constexpr char kTag[] = "fevent";
constexpr long kPollMicroseconds = 1000;
constexpr long kProbeMicroseconds = 1;
constexpr uint32_t kPauseAfterFailureMs = 10;

// These are reported whether armed or not, and end the registration.
constexpr uint32_t kFinalEvents = RUVOFEVENT_TIMEOUT | RUVOFEVENT_EXCEPTION;

uint32_t NowSeconds() {
    ruvo_timeval now;
    ruvo_gettimeofday(&now, nullptr);
    return now.seconds;
}

ruvofevent_entry* Find(ruvofevent_table* table, uint64_t descriptor) {
    ruvofevent_entry* entry = ruvofevent_table_find(table, descriptor);
    return entry != table->end() ? entry : nullptr;
}

// The registration that `copy` was taken from, unless a callback has ended it.
ruvofevent_entry* FindLive(ruvofevent_table* table, const ruvofevent_entry& copy) {
    ruvofevent_entry* entry = Find(table, copy.key);
    return entry && entry->sequence == copy.sequence ? entry : nullptr;
}

int Register(ruvofevent_table* table, const ruvofevent_entry& entry) {
    if (Find(table, entry.key)) {
        return ruvolog_fail(EEXIST, kTag, "file aready existed!");
    }
    ruvofevent_entry* slot = ruvofevent_table_insert(table, entry.key);
    if (slot == table->end()) {
        return ruvolog_fail(ENOMEM, kTag, "out of memory!");
    }
    *slot = entry;
    slot->sequence = ruvofevent_next_sequence();
    return 0;
}

void EraseIfSpent(ruvofevent_table* table, ruvofevent_entry entry) {
    if (entry.events == 0) {
        ruvofevent_table_erase(table, entry.key);
        if (entry.release) {
            entry.release(table, entry.key, entry.context);
        }
    }
}

class SocketSet {
public:
    void Add(SOCKET descriptor) { m_set.fd_array[m_set.fd_count++] = descriptor; }
    bool Contains(SOCKET descriptor) { return FD_ISSET(descriptor, &m_set); }
    fd_set* GetUnlessEmpty() { return m_set.fd_count > 0 ? &m_set : nullptr; }

private:
    fd_set m_set{};
};

// One select over a whole table.
class Poll {
public:
    explicit Poll(ruvofevent_table& table) {
        for (const ruvofevent_entry& entry : table) {
            if (entry.events & RUVOFEVENT_READ) {
                m_read.Add(entry.key);
            }
            if (entry.events & RUVOFEVENT_WRITE) {
                m_write.Add(entry.key);
            }
            m_exception.Add(entry.key);
        }
        timeval wait = {0, kPollMicroseconds};
        // Winsock ignores the first argument.
        m_result = select(0, m_read.GetUnlessEmpty(), m_write.GetUnlessEmpty(), m_exception.GetUnlessEmpty(), &wait);
    }

    bool Failed() const { return m_result == SOCKET_ERROR; }

    uint32_t FiredEvents(const ruvofevent_entry& entry) {
        if (const uint32_t ready = ReadyEvents(entry.key)) {
            return ready;
        }
        const bool hasDeadline = entry.deadline_seconds != 0 || entry.deadline_microseconds != 0;
        return hasDeadline && entry.deadline_seconds <= m_nowSeconds ? RUVOFEVENT_TIMEOUT : 0;
    }

private:
    uint32_t ReadyEvents(SOCKET descriptor) {
        if (Failed()) {
            // One bad descriptor fails the whole call, and would starve the others for as long as it stayed.
            return ruvofevent_alive(descriptor) ? 0 : RUVOFEVENT_EXCEPTION;
        }
        if (m_result == 0) {
            return 0;
        }
        return (m_read.Contains(descriptor) ? RUVOFEVENT_READ : 0) |
               (m_write.Contains(descriptor) ? RUVOFEVENT_WRITE : 0) |
               (m_exception.Contains(descriptor) ? RUVOFEVENT_EXCEPTION : 0);
    }

    SocketSet m_read;
    SocketSet m_write;
    SocketSet m_exception;
    uint32_t m_nowSeconds = NowSeconds();
    int m_result;
};

// `fired` is a copy of a registration whose `events` are those that fired.
bool Deliver(ruvofevent_table* table, const ruvofevent_entry& fired) {
    ruvofevent_entry* live = FindLive(table, fired);
    if (!live) {
        return false;
    }
    const uint32_t reported = fired.events & (live->events | kFinalEvents);
    if (reported & kFinalEvents) {
        live->events = 0;
    } else {
        live->events &= ~reported | live->persistent;
    }
    fired.callback(table, fired.key, reported, fired.context);

    // The callback may have moved or erased the entry.
    live = FindLive(table, fired);
    if (live) {
        EraseIfSpent(table, *live);
    }
    return true;
}

struct PumpBinding {
    static void Call(ruvofevent_table* table, uint64_t descriptor, uint32_t fired, void* context) {
        // A copy, because the handler may remove the registration.
        const PumpBinding binding = *static_cast<PumpBinding*>(context);
        binding.handler(binding.object.get(), table, descriptor, fired);
    }

    static void Release(ruvofevent_table*, uint64_t, void* context) { delete static_cast<PumpBinding*>(context); }

    // Takes the result of the registration, which owns the binding if it succeeded.
    bool KeepIfRegistered(int result) {
        if (result != 0) {
            delete this;
        }
        return result == 0;
    }

    CFEventPump::Handler handler;
    ruvo::ref_ptr<CRefCount> object;
};

}  // namespace

ruvofevent_table* ruvofevent_table_new() {
    return new ruvofevent_table;
}

void ruvofevent_table_clear(ruvofevent_table* table) {
    if (table) {
        table->clear();
    }
}

uint32_t ruvofevent_table_count(const ruvofevent_table* table) {
    return table->size();
}

ruvofevent_entry* ruvofevent_table_find(ruvofevent_table* table, uint64_t descriptor) {
    return table->find(static_cast<int64_t>(descriptor));
}

ruvofevent_entry* ruvofevent_table_insert(ruvofevent_table* table, uint64_t descriptor) {
    return table->insert(static_cast<int64_t>(descriptor));
}

ruvofevent_entry* ruvofevent_table_erase(ruvofevent_table* table, uint64_t descriptor) {
    return table->erase(static_cast<int64_t>(descriptor));
}

int ruvofevent_add(ruvofevent_table* table, uint64_t descriptor, uint32_t events, uint32_t persistent,
                   ruvofevent_callback callback, void* context, ruvofevent_release release) {
    if (events == 0) {
        return ruvolog_fail(EINVAL, kTag, "add illegal argument!");
    }
    return Register(table, {static_cast<int64_t>(descriptor), events, persistent, callback, release, context});
}

int ruvofevent_addonce(ruvofevent_table* table, uint64_t descriptor, uint32_t events, ruvofevent_callback callback,
                       void* context, uint32_t timeout_ms, ruvofevent_release release) {
    if (events == 0) {
        return ruvolog_fail(EINVAL, kTag, "addonce illegal argument!");
    }
    ruvofevent_entry entry = {static_cast<int64_t>(descriptor), events, 0, callback, release, context};
    if (timeout_ms != 0) {
        entry.deadline_seconds = NowSeconds() + timeout_ms / 1000;
        entry.deadline_microseconds = timeout_ms % 1000 * 1000;
    }
    return Register(table, entry);
}

bool ruvofevent_exist(ruvofevent_table* table, uint64_t descriptor) {
    return Find(table, descriptor) != nullptr;
}

int ruvofevent_modify(ruvofevent_table* table, uint64_t descriptor, uint32_t events) {
    ruvofevent_entry* entry = Find(table, descriptor);
    if (!entry) {
        return ruvolog_fail(EBADF, kTag, "file not found!");
    }
    entry->events |= events;
    return 0;
}

int ruvofevent_remove(ruvofevent_table* table, uint64_t descriptor, uint32_t events) {
    ruvofevent_entry* entry = Find(table, descriptor);
    if (!entry) {
        return errno = EBADF;
    }
    entry->events &= ~events;
    EraseIfSpent(table, *entry);
    return 0;
}

int ruvofevent_dispatch(ruvofevent_table* table) {
    if (table->size() == 0) {
        return 0;
    }
    Poll poll(*table);

    // Callbacks change the table, so what fired is noted first.
    ruvofevent_table fired;
    for (ruvofevent_entry copy : *table) {
        copy.events = poll.FiredEvents(copy);
        if (copy.events != 0) {
            fired.insert_entry(copy);
        }
    }
    int callbacks = 0;
    for (const ruvofevent_entry& copy : fired) {
        callbacks += Deliver(table, copy);
    }
    if (poll.Failed()) {
        ruvothread_sleep(kPauseAfterFailureMs);
    }
    return callbacks;
}

uint64_t ruvofevent_next_sequence() {
    static constinit std::atomic<uint64_t> sequence = 0;
    return ++sequence;
}

bool ruvofevent_alive(uint64_t descriptor) {
    SocketSet read;
    read.Add(descriptor);
    timeval wait = {0, kProbeMicroseconds};
    return select(0, read.GetUnlessEmpty(), nullptr, nullptr, &wait) != SOCKET_ERROR;
}

CFEventPump::CFEventPump() : m_table(ruvofevent_table_new()) {}

CFEventPump::~CFEventPump() {
    delete m_table;
}

bool CFEventPump::Add(uint64_t descriptor, uint32_t events, uint32_t persistent, Handler handler, CRefCount* object) {
    auto* binding = new PumpBinding{handler, ruvo::ref_ptr(object)};
    return binding->KeepIfRegistered(
        ruvofevent_add(m_table, descriptor, events, persistent, PumpBinding::Call, binding, PumpBinding::Release));
}

bool CFEventPump::AddOnce(uint64_t descriptor, uint32_t events, Handler handler, CRefCount* object,
                          uint32_t timeoutMs) {
    auto* binding = new PumpBinding{handler, ruvo::ref_ptr(object)};
    return binding->KeepIfRegistered(
        ruvofevent_addonce(m_table, descriptor, events, PumpBinding::Call, binding, timeoutMs, PumpBinding::Release));
}

bool CFEventPump::Modify(uint64_t descriptor, uint32_t events) {
    return ruvofevent_modify(m_table, descriptor, events) == 0;
}

bool CFEventPump::Remove(uint64_t descriptor, uint32_t events) {
    return ruvofevent_remove(m_table, descriptor, events) == 0;
}
