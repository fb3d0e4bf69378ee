#pragma once

// Writes bytes as letters and digits only: base64 without padding, in which the values 34, 62 and 63 are written as
// "ia", "ib" and "ic".

#include <cstddef>
#include <cstdint>

// The most letters that `length` bytes can take.
constexpr size_t ruvo_text_encode_room(size_t length) {
    return (length + 2) / 3 * 8;
}

// Writes a value of 0 to 63 as one or two letters, advances `output` and raises `count` by as many.
void ruvo_text_encode_value(char*& output, uint32_t value, uint32_t& count);

// Sets `count` to the number of letters, and writes no terminator. Returns 0.
int ruvo_text_encode(const void* data, uint32_t length, char* output, uint32_t& count);
