#pragma once

#include <cstdint>

#include "xplatform/common/strutf16.h"
#include "xplatform/common/strutf8.h"

// Conversions between UTF-8, UTF-16 and GBK. `length` counts input units and never means "up to the terminator".
//
// The string forms return false and leave `out` alone for null or empty input. The buffer forms return the number of
// units in a new terminated block, which the caller releases with free(), or 0 and no block.
namespace ruvo {

// Malformed input is treated as Windows treats it.
bool utf8_to_utf16(const char* text, uint32_t length, strutf16& out);
uint32_t utf8_to_utf16(const char* text, uint32_t length, wchar_t** out);

// A zero unit becomes C0 80, so that the output has no zero byte inside. An unpaired surrogate takes three bytes.
bool utf16_to_utf8(const wchar_t* units, uint32_t length, strutf8& out);
uint32_t utf16_to_utf8(const wchar_t* units, uint32_t length, char** out);

// Where Windows cannot convert, for want of code page 936 say, every character outside ASCII becomes '?'.
bool gbk_to_utf16(const char* text, uint32_t length, strutf16& out);
uint32_t gbk_to_utf16(const char* text, uint32_t length, wchar_t** out);
bool utf16_to_gbk(const wchar_t* units, uint32_t length, strutf8& out);
uint32_t utf16_to_gbk(const wchar_t* units, uint32_t length, char** out);

namespace detail {

// The fallbacks of the GBK conversions. `out` has room for `length` units; the result is the number written.
uint32_t substitute_non_ascii(const char* gbk, uint32_t length, wchar_t* out);
uint32_t substitute_non_ascii(const wchar_t* units, uint32_t length, char* out);

}  // namespace detail
}  // namespace ruvo
