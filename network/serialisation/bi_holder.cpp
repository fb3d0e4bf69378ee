/*
 * Fills the holders from raw pointers and converts between UTF-8 and UTF-16, leaving allocation to
 * bi_holder::store or the conversion functions. Constructors and most assignments report no
 * failure.
 */
#include "network/serialisation/bi_holder.h"

#include "network/serialisation/bi_holder_functions.h"
#include "network/serialisation/bi_text_codecs.h"

void tag_bi_buf::assign(const void* bytes, int32_t count) {
    store(bi_bytes_view(bytes, std::max(count, 0)));
}

tag_bi_stru16::tag_bi_stru16(const char* utf8, uint32_t count) {
    bi_set_wtext_utf8(*this, utf8, count);
}

tag_bi_stru16::tag_bi_stru16(const wchar_t* units, int32_t count) {
    bi_set_wtext(*this, units, count);
}

tag_bi_str::tag_bi_str(const char* text) {
    store(bi_text_view(text));
}

tag_bi_str::tag_bi_str(const tag_bi_stru16& text) {
    bi_wtext_to_utf8(text.data(), text.length(), *this);
}

// The text is built in a temporary first, so it may come from this holder.
uint32_t bi_str_utf16::assign(const char* utf8, uint32_t count) {
    *this = bi_str_utf16(utf8, count);
    return length();
}

uint32_t bi_str_utf16::assign(const wchar_t* units, int32_t count) {
    *this = bi_str_utf16(units, count);
    return length();
}

std::string bi_str_utf16::to_utf8_string() const {
    return std::string(tag_bi_str(*this).view());
}

bi_str_utf8& bi_str_utf8::operator=(const char* text) {
    store(bi_text_view(text));
    return *this;
}

// Converts straight into this holder, whereas the base class assigns a new one and so does not
// keep old content for an empty text.
bi_str_utf8& bi_str_utf8::operator=(const tag_bi_stru16& text) {
    bi_wtext_to_utf8(text.data(), text.length(), *this);
    return *this;
}

void bi_str_utf8::assign(const char* bytes, uint32_t count) {
    store(bi_text_view(bytes, count));
}
