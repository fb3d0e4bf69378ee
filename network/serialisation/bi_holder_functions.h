#pragma once

// Operations on the holders of bi_holder.h. A source may be the destination or lie inside it. When there is no memory
// the result is false and the destination is empty.

#include <cstdint>
#include <cstring>
#include <utility>

#include "network/serialisation/bi_buffer.h"
#include "network/serialisation/bi_holder.h"

// False, and no change, for a null or empty source. kBiToTerminator, or -1, means up to the terminator.
bool bi_set_text(bi_holder<char>& holder, const char* bytes, uint32_t count);
bool bi_set_wtext(tag_bi_stru16& holder, const wchar_t* units, int32_t count);
bool bi_set_wtext_utf8(tag_bi_stru16& holder, const char* utf8, uint32_t count);
bool bi_copy_text(bi_holder<char>& to, const bi_holder<char>& from);
bool bi_copy_wtext(tag_bi_stru16& to, const tag_bi_stru16& from);

// The next three copy a holder's bytes without the terminator, and are false for an empty holder.
template <typename Unit>
bool bi_copy_out(void* destination, const bi_holder<Unit>& holder) {
    if (!destination || holder.empty()) {
        return false;
    }
    std::memmove(destination, holder.data(), holder.size_in_bytes());
    return true;
}

// The caller releases the block with free().
template <typename Unit>
bool bi_copy_new(void** block, const bi_holder<Unit>& holder) {
    if (!block || holder.empty()) {
        return false;
    }
    *block = std::malloc(holder.size_in_bytes());
    return bi_copy_out(*block, holder);
}

template <typename Unit>
bool bi_copy_to_buffer(bi_buffer& buffer, const bi_holder<Unit>& holder) {
    return !holder.empty() && std::in_range<uint32_t>(holder.size_in_bytes()) &&
           buffer.assign(holder.data(), static_cast<uint32_t>(holder.size_in_bytes()));
}

// No bytes empty the holder, except that an empty source holder leaves it as it is. Both count as success.
bool bi_assign_bytes(bi_holder<char>& holder, const void* bytes, uint32_t count);
bool bi_assign_bytes(bi_holder<char>& holder, const bi_buffer& from);
bool bi_assign_bytes(bi_holder<char>& holder, const bi_holder<char>& from);

// Hand the block over and leave `from` empty. Always true.
bool bi_move(tag_bi_buf& to, tag_bi_buf& from);
bool bi_move(tag_bi_str& to, tag_bi_str& from);
bool bi_move(tag_bi_stru16& to, tag_bi_stru16& from);

bool bi_concat(const bi_holder<char>& a, const bi_holder<char>& b, bi_holder<char>& out);
bool bi_concat_w(const tag_bi_stru16& a, const tag_bi_stru16& b, tag_bi_stru16& out);

// Join with one '/', whether both, one or neither of the two brings it.
bool bi_path_join(const bi_holder<char>& a, const bi_holder<char>& b, bi_holder<char>& out);
bool bi_path_join_w(const tag_bi_stru16& a, const tag_bi_stru16& b, tag_bi_stru16& out);

// Turn every '\\' into '/'. The first returns the path's length, the second whether there is a path.
uint32_t bi_path_slashes(bi_holder<char>& path);
bool bi_path_slashes_w(tag_bi_stru16& path);
