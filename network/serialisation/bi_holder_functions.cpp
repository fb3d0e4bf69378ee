#include "network/serialisation/bi_holder_functions.h"

#include <algorithm>

#include "network/serialisation/bi_text_codecs.h"

namespace {

template <typename Unit>
bool store_unless_empty(bi_holder<Unit>& holder, std::basic_string_view<Unit> units) {
    return !units.empty() && holder.store(units);
}

template <typename Holder>
bool hand_over(Holder& to, Holder& from) {
    to = std::move(from);
    return true;
}

template <typename Unit>
bool join_path(std::basic_string_view<Unit> head, std::basic_string_view<Unit> tail, bi_holder<Unit>& out) {
    static constexpr Unit kSlash[] = {'/', '\0'};
    head.remove_suffix(head.ends_with(kSlash) ? 1 : 0);
    tail.remove_prefix(tail.starts_with(kSlash) ? 1 : 0);
    return out.store(head, kSlash, tail);
}

template <typename Unit>
uint32_t use_forward_slashes(bi_holder<Unit>& path) {
    std::replace(path.data(), path.data() + path.length(), Unit{'\\'}, Unit{'/'});
    return path.length();
}

}  // namespace

bool bi_set_text(bi_holder<char>& holder, const char* bytes, uint32_t count) {
    return store_unless_empty(holder, bi_text_view(bytes, count));
}

bool bi_set_wtext(tag_bi_stru16& holder, const wchar_t* units, int32_t count) {
    return count >= -1 && store_unless_empty(holder, bi_text_view(units, static_cast<uint32_t>(count)));
}

bool bi_set_wtext_utf8(tag_bi_stru16& holder, const char* utf8, uint32_t count) {
    return bi_utf8_to_wtext(utf8, static_cast<uint32_t>(bi_text_view(utf8, count).size()), holder);
}

bool bi_copy_text(bi_holder<char>& to, const bi_holder<char>& from) {
    return store_unless_empty(to, from.view());
}

bool bi_copy_wtext(tag_bi_stru16& to, const tag_bi_stru16& from) {
    return store_unless_empty(to, from.view());
}

bool bi_assign_bytes(bi_holder<char>& holder, const void* bytes, uint32_t count) {
    return holder.store(bi_bytes_view(bytes, count));
}

bool bi_assign_bytes(bi_holder<char>& holder, const bi_buffer& from) {
    return bi_assign_bytes(holder, from.data(), from.length());
}

bool bi_assign_bytes(bi_holder<char>& holder, const bi_holder<char>& from) {
    return from.empty() || holder.store(from.view());
}

bool bi_move(tag_bi_buf& to, tag_bi_buf& from) {
    return hand_over(to, from);
}

bool bi_move(tag_bi_str& to, tag_bi_str& from) {
    return hand_over(to, from);
}

bool bi_move(tag_bi_stru16& to, tag_bi_stru16& from) {
    return hand_over(to, from);
}

bool bi_concat(const bi_holder<char>& a, const bi_holder<char>& b, bi_holder<char>& out) {
    return out.store(a.view(), b.view());
}

bool bi_concat_w(const tag_bi_stru16& a, const tag_bi_stru16& b, tag_bi_stru16& out) {
    return out.store(a.view(), b.view());
}

bool bi_path_join(const bi_holder<char>& a, const bi_holder<char>& b, bi_holder<char>& out) {
    return join_path(a.view(), b.view(), out);
}

bool bi_path_join_w(const tag_bi_stru16& a, const tag_bi_stru16& b, tag_bi_stru16& out) {
    return join_path(a.view(), b.view(), out);
}

uint32_t bi_path_slashes(bi_holder<char>& path) {
    return use_forward_slashes(path);
}

bool bi_path_slashes_w(tag_bi_stru16& path) {
    return use_forward_slashes(path) != 0;
}
