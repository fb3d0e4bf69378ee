#pragma once

#include <cstdint>

// Whether every character is '0' to '9', which holds for a null or empty text.
bool ruvo_is_digits(const char* text);

// Decimal text in a new block that the caller releases with free(). False when an out pointer is null.
bool ruvo_u64_to_text(uint64_t value, char** text, uint32_t* length);
// Prints the value's bits as unsigned too: -1 gives "18446744073709551615".
bool ruvo_i64_to_text(int64_t value, char** text, uint32_t* length);

// Parse spaces, a sign ('-' for the signed types only), decimal or "0x" hexadecimal digits, and spaces; the digits may
// be missing. False for a null or empty text, for anything left over and for digits that overflow the type, as those of
// its most negative value do. `out` receives what was accumulated in every case.
bool ruvo_str_to_i32(const char* text, int32_t& out);
bool ruvo_str_to_u32(const char* text, uint32_t& out);
bool ruvo_str_to_i64(const char* text, int64_t& out);
bool ruvo_str_to_u64(const char* text, uint64_t& out);

// Units before the terminator; 0 for a null text.
uint32_t ruvo_wcslen(const wchar_t* text);
