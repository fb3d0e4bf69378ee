#pragma once

#include <cstdint>

#include "xplatform/common/ascii.h"
#include "xplatform/common/basic_text.h"

namespace ruvo {

struct strutf16;

// Owned UTF-8 or other byte text. Positions and counts are in bytes; see basic_buffer for the storage rules.
struct strutf8 : basic_text<char> {
    static constexpr uint32_t kToEnd = 0xFFFFFFFF;

    strutf8() = default;
    strutf8(const char* text, uint32_t length = 0) { assign(text, length); }
    explicit strutf8(const wchar_t* text);
    explicit strutf8(const strutf16& text);

    strutf8& operator=(const char* text);
    strutf8& operator=(const strutf16& text);
    strutf8& operator+=(const char* text);

    // Appends other.substr(start, count) up to its first zero byte.
    void append_part(const strutf8& other, uint32_t start, uint32_t count);

    // A null text or a range out of bounds changes nothing.
    void replace(uint32_t start, uint32_t count, const char* text);

    // As printf. An output of 512 KiB or more that is also no shorter than the present text empties the string.
    void format(const char* pattern, ...);

    // Always removes leading blanks, and trailing ones when `right` is set.
    void trim(bool right = true);
    void trimleft();

    // Map ASCII letters up to the first zero byte, and never a byte that a lead byte claims for its sequence.
    void tolower();
    void toupper();

    // The first match at or after `start`, or -1. An empty pattern is never found.
    int32_t find(const char* pattern, uint32_t start = 0, bool ignore_case = false) const;
    // The last match that ends at least `offset` bytes before the end, or -1.
    int32_t rfind(const char* pattern, uint32_t offset = 0, bool ignore_case = false) const;
    // False for an empty suffix.
    bool EndsWith(const char* suffix) const;

    // Orders a part against `other` as texts: -1, 0 or 1. Count 0 means the rest; a range out of bounds gives -1.
    int compare(uint32_t start, uint32_t count, const strutf8& other) const;

    // Count 0 or kToEnd means up to the next zero byte, except that (0, kToEnd) copies every byte. A range out of
    // bounds gives the empty string.
    strutf8 substr(uint32_t start, uint32_t count = kToEnd) const;

    strutf8 operator+(const char* text) const;
    friend strutf8 operator+(const strutf8& a, const strutf8& b);

    friend bool operator==(const strutf8& a, const strutf8& b) { return a.same_units(b); }
    // By unsigned bytes up to the first zero byte; the empty string comes first.
    friend bool operator<(const strutf8& a, const strutf8& b);
};

// Whether `character` points at a space, tab, line feed or carriage return.
bool is_blank(const char* character);

// 1 when `subject` begins with `pattern`, 0 at a differing byte, -1 when `subject` ends first.
int prefix_compare(const char* subject, const char* pattern, bool ignore_case);

// Fills the `length` entries of a Knuth-Morris-Pratt failure table: for each prefix of `pattern`, the index of the last
// byte of its longest proper border, or -1. Returns the last entry.
int32_t kmp_table(const char* pattern, uint32_t length, int32_t* table, bool ignore_case);

}  // namespace ruvo
