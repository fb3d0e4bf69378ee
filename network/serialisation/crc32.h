#pragma once

#include <cstdint>

// The CRC-32 of IEEE 802.3. Start with 0 and pass each result on to the next call. Null data or a length below 1 gives
// `crc` back.
uint32_t ruvo_crc32(uint32_t crc, const void* data, int32_t length);
