#pragma once

#include <cstdint>

// 0 to 32767 from one process-wide generator, for any thread. Predictable: never use it for a secret.
uint32_t ruvo_rand();

// Four results of ruvo_rand in a 16-byte block that the caller releases with free().
[[nodiscard]] uint32_t* ruvo_rand16();
