#pragma once

#include <cstdint>

#include "xplatform/common/basic_text.h"

namespace ruvo {

struct strutf8;

static_assert(sizeof(wchar_t) == 2, "wchar_t is the UTF-16 code unit");

// Owned UTF-16 text. Positions and counts are in code units; see basic_buffer for the storage rules.
struct strutf16 : basic_text<wchar_t> {
    strutf16() = default;
    strutf16(const wchar_t* text, uint32_t length = 0) { assign(text, length); }
    explicit strutf16(const char* utf8, uint32_t length = 0);
    explicit strutf16(const strutf8& text);

    strutf16& operator=(const char* utf8);
    strutf16& operator=(const strutf8& text);

    // Map ASCII letters only.
    void tolower();
    void toupper();

    // Removes U+0020 only.
    void trim(bool right = true, bool left = true);

    // The first match at or after `start`, or -1. An empty pattern is never found.
    int32_t find(const wchar_t* pattern, uint32_t start = 0) const;
};

}  // namespace ruvo
