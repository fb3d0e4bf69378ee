#pragma once

// Per-thread values under numeric keys. One process-wide table gives each key a TLS index when it is first set, and
// keeps it until the process ends. Any thread may call these functions at any time; once the process is exiting, no
// key has a value or can get one.

#include <cstdint>

// Keys below RUVOTHREAD_KEY_NAME are public.
inline constexpr uint32_t RUVOTHREAD_KEY_NAME = 0x80000000;  // The thread's name, as a const char*.
inline constexpr uint32_t RUVOTHREAD_KEY_SELF = 0x80000001;  // Its ruvothread_t.
inline constexpr uint32_t RUVOTHREAD_KEY_TASK = 0x80000002;  // The CRUVOTaskBase that runs on it.

inline constexpr uint32_t kRuvoThreadMaxKeys = 1024;
inline constexpr uint32_t kRuvoThreadNoIndex = 0xFFFFFFFF;

// The key's TLS index, allocated on first use; kRuvoThreadNoIndex when the table is full or Windows has none left.
uint32_t ruvothread_allockey(uint32_t key);

// The key's TLS index, or 0 when it has none.
uint32_t ruvothread_findkey(uint32_t key);

// The calling thread's value; null when it has never set one.
void* ruvothread_getkeyvalue(uint32_t key);

// Sets the calling thread's value of any key. Returns 0, ENOMEM when the key gets no index, or 1 when the store fails.
int ruvothread_setkey(uint32_t key, void* value);

// The same for public keys only; a reserved key gives ERANGE.
int ruvothread_setkeyvalue(uint32_t key, void* value);

// Names the calling thread in its log lines. The text is not copied.
int ruvothread_setname(const char* name);

// The table is ready before any initialiser runs and is destroyed at exit, so neither call is needed. `init` forgets
// every key; `destroy` also frees their TLS indexes. The table is empty and usable after both.
void ruvothread_keytable_init();
void ruvothread_keytable_destroy();
