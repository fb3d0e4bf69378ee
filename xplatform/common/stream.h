#pragma once

#include <cstdint>

#include "xplatform/common/basic_buffer.h"

namespace ruvo {

// Owned bytes with bit access; see basic_buffer for the storage rules. Null bytes count as no bytes.
struct stream : basic_buffer<uint8_t> {
    stream() = default;
    stream(const void* bytes, uint32_t count) { assign(bytes, count); }
    // Length 0 means up to the terminator, which is not stored. UTF-16 is stored as it lies in memory.
    explicit stream(const char* text, uint32_t length = 0);
    explicit stream(const wchar_t* text, uint32_t length = 0);

    void assign(const void* bytes, uint32_t count);
    void append(const void* bytes, uint32_t count);
    // Puts `count` bytes in place of the `removed` bytes at `position`. A range out of bounds changes nothing.
    void replace(uint32_t position, uint32_t removed, const void* bytes, uint32_t count);

    // Hands the buffer to the caller, who releases it with free().
    [[nodiscard]] uint8_t* detach() { return release(); }
    // Takes over a malloc() block of `count` bytes. It needs no room for a terminator and gets none until it changes
    // size.
    void attach(void* buffer, uint32_t count) { adopt(static_cast<uint8_t*>(buffer), count); }

    // Bit 0 is the most significant bit of the first byte. Bits beyond the end read as false; setting one grows the
    // stream.
    bool getbit(uint32_t index) const;
    void setbit(uint32_t index, bool value);

    // Grows to the other's length first.
    stream& operator|=(const stream& other);
    // Bytes beyond the other's length stay as they are.
    stream& operator&=(const stream& other);

    friend bool operator==(const stream& a, const stream& b) { return a.same_units(b); }
};

}  // namespace ruvo
