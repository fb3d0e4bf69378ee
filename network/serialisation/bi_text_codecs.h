#pragma once

// Text forms of bytes, identifiers and numbers. Input that is refused leaves `out` alone; `out` may be the input.

#include <cstdint>

#include "network/serialisation/bi_holder.h"

// Upper-case digits. No bytes count as success and leave `out` alone.
bool bi_hex_encode(const void* bytes, uint32_t count, tag_bi_stru16& out);
bool bi_hex_encode(const tag_bi_buf& bytes, tag_bi_stru16& out);
// Digits of either case; at least two, and an even number.
bool bi_hex_decode(const tag_bi_str& text, tag_bi_buf& out);

// A 16-byte identifier as 23 base-48 digits, least significant first. Reading ignores case.
bool bi_id_to_text(const tag_bi_buf& id, tag_bi_str& out);
bool bi_text_to_id(const tag_bi_stru16& text, tag_bi_buf& out);

// From 23 base-48 digits and a tail of four units to 32 hexadecimal digits and the same tail.
bool bi_compact_expand(const tag_bi_stru16& compact, tag_bi_str& out);
// The other way, ignoring braces, hyphens and the tail's leading zeros. Any other text is copied.
bool bi_compact_shrink(const tag_bi_str& text, tag_bi_str& out);

// The conversions of code_page.h. False for null or empty input.
bool bi_gbk_to_wtext(const char* gbk, uint32_t count, tag_bi_stru16& out);
bool bi_utf8_to_wtext(const char* utf8, uint32_t count, tag_bi_stru16& out);
bool bi_wtext_to_gbk(const wchar_t* units, uint32_t count, tag_bi_str& out);
bool bi_wtext_to_utf8(const wchar_t* units, uint32_t count, tag_bi_str& out);

bool bi_u64_to_text(uint64_t value, bi_holder<char>& out);

// Logs a broken codec five times over, to stand out in a log. Returns 0.
int bi_codec_fail_log();

// A process-wide setting that takes its default, 1, when it is first asked for.
uint32_t bi_process_setting();
