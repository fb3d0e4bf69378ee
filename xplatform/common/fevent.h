#pragma once

// A table of sockets that one thread polls with select. All use of a table happens on that thread. A callback may add,
// change and remove registrations, its own included.
//
// The functions that return int give 0 or an errno value (also in errno), and change nothing when they fail.

#include <cstdint>

#include "xplatform/common/fixed_sorted_array.h"
#include "xplatform/common/ref_count.h"

inline constexpr uint32_t RUVOFEVENT_TIMEOUT = 1;
inline constexpr uint32_t RUVOFEVENT_READ = 2;
inline constexpr uint32_t RUVOFEVENT_WRITE = 4;
inline constexpr uint32_t RUVOFEVENT_EXCEPTION = 8;
inline constexpr uint32_t RUVOFEVENT_ALL = 255;

// As many as one select set holds.
inline constexpr uint32_t kRuvoFEventCapacity = 64;

struct ruvofevent_table;

using ruvofevent_callback = void (*)(ruvofevent_table* table, uint64_t descriptor, uint32_t fired, void* context);

// Runs once when a registration has no events left and is erased.
using ruvofevent_release = void (*)(ruvofevent_table* table, uint64_t descriptor, void* context);

struct ruvofevent_entry {
    int64_t key;          // The descriptor.
    uint32_t events;      // Still armed.
    uint32_t persistent;  // Stay armed after they fired.
    ruvofevent_callback callback;
    ruvofevent_release release;
    void* context;
    uint32_t deadline_seconds = 0;  // Both 0 without a deadline.
    uint32_t deadline_microseconds = 0;
    uint64_t sequence = 0;  // Tells this registration from an earlier one of the same descriptor.
};

struct ruvofevent_table : ruvo::fixed_sorted_array<ruvofevent_entry, kRuvoFEventCapacity> {};

// The caller deletes the table. Neither deleting nor clearing it runs release functions.
ruvofevent_table* ruvofevent_table_new();
void ruvofevent_table_clear(ruvofevent_table* table);
uint32_t ruvofevent_table_count(const ruvofevent_table* table);

// The table's own operations by descriptor; `end()` stands for "absent" and for "full".
ruvofevent_entry* ruvofevent_table_find(ruvofevent_table* table, uint64_t descriptor);
ruvofevent_entry* ruvofevent_table_insert(ruvofevent_table* table, uint64_t descriptor);
ruvofevent_entry* ruvofevent_table_erase(ruvofevent_table* table, uint64_t descriptor);

// Registers a descriptor; an event outside `persistent` is disarmed when it fires. A time-out or an exception disarms
// all of them. Fails with EINVAL without events, EEXIST for a registered descriptor and ENOMEM for a full table.
int ruvofevent_add(ruvofevent_table* table, uint64_t descriptor, uint32_t events, uint32_t persistent,
                   ruvofevent_callback callback, void* context, ruvofevent_release release);

// The same with no persistent event and, unless `timeout_ms` is 0, a deadline. Only the clock's whole seconds are
// compared, so a time-out comes up to two seconds early; one below 1000 ms comes with the next pass.
int ruvofevent_addonce(ruvofevent_table* table, uint64_t descriptor, uint32_t events, ruvofevent_callback callback,
                       void* context, uint32_t timeout_ms, ruvofevent_release release);

bool ruvofevent_exist(ruvofevent_table* table, uint64_t descriptor);

// Arm further events, and disarm events. Both fail with EBADF for a descriptor that is not registered.
int ruvofevent_modify(ruvofevent_table* table, uint64_t descriptor, uint32_t events);
int ruvofevent_remove(ruvofevent_table* table, uint64_t descriptor, uint32_t events);

// Polls once, for at most a millisecond, and returns the number of callbacks that ran. A descriptor that was closed
// while it was registered is reported as an exception.
int ruvofevent_dispatch(ruvofevent_table* table);

uint64_t ruvofevent_next_sequence();

// Whether select accepts the descriptor.
bool ruvofevent_alive(uint64_t descriptor);

// A table whose registrations each hold a reference to an object. The reference goes when the registration ends, but
// not when the pump is destroyed: remove what is still registered first.
class CFEventPump {
public:
    using Handler = void (*)(CRefCount* object, ruvofevent_table* table, uint64_t descriptor, uint32_t fired);

    CFEventPump();
    CFEventPump(const CFEventPump&) = delete;
    CFEventPump& operator=(const CFEventPump&) = delete;
    virtual ~CFEventPump();

    bool Add(uint64_t descriptor, uint32_t events, uint32_t persistent, Handler handler, CRefCount* object);
    bool AddOnce(uint64_t descriptor, uint32_t events, Handler handler, CRefCount* object, uint32_t timeoutMs);
    bool Modify(uint64_t descriptor, uint32_t events);
    bool Remove(uint64_t descriptor, uint32_t events);

    // For ruvofevent_dispatch.
    ruvofevent_table* GetTable() const { return m_table; }

private:
    ruvofevent_table* m_table;
};
