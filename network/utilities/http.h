#pragma once

// Helpers for a small HTTP/1.1 server. They keep no state. Header names match whatever their case.

#include <cstdint>

#include "xplatform/common/strutf16.h"
#include "xplatform/common/strutf8.h"

// The header of a response that carries the bytes from `range_start` on, with its closing empty line. Each of the
// `extra_lines` ends in CR LF. A start of 0 gets no Content-Range line; nor does one beyond the last byte, which leaves
// a length of 0.
void ruvohttp_build_response_header_ex(ruvo::strutf8& header, uint32_t status, const ruvo::strutf8& extra_lines,
                                       uint64_t total_length, bool keep_alive, bool gzip, uint64_t range_start);
void ruvohttp_build_response_header(ruvo::strutf8& header, uint32_t status, uint64_t total_length, bool keep_alive,
                                    bool gzip, uint64_t range_start);

// Finds the content of an incoming message. Returns 1, or 0 with every output untouched when the header is incomplete
// or unsound.
//
// For a plain message, `base` becomes 0 and `content_offset` is where the body begins. For multipart/form-data, the
// first part's own header must have arrived too: `content_offset` is where that part's data begins, less `base`,
// `content_length` counts the bytes from there on, and `boundary` is set.
uint32_t ruvohttp_parse_message_header(const void* data, uint32_t length, uint32_t& base, uint32_t& content_offset,
                                       uint64_t& content_length, ruvo::strutf8& boundary);

// The trimmed value of the first such header after the first line. The whole text is searched, so the headers of a
// multipart body are found too.
bool ruvohttp_get_header_value(const ruvo::strutf8& message, const char* name, ruvo::strutf8& value);
bool ruvohttp_get_header_u32(const ruvo::strutf8& message, const char* name, uint32_t& value);

// The first number of "Range: bytes=<start>-". False for a suffix range.
bool ruvohttp_get_range_start(const ruvo::strutf8& message, uint64_t& start);

// The quoted file name of Content-Disposition, exactly as the peer wrote it: it may be empty, or hold a path.
bool ruvohttp_get_disposition_filename(const ruvo::strutf8& message, ruvo::strutf8& name);

// What follows the last slash or backslash. False for an empty path.
bool ruvohttp_path_file_name(const ruvo::strutf16& path, ruvo::strutf16& name);
