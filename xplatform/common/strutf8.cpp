#include "xplatform/common/strutf8.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "xplatform/common/code_page.h"
#include "xplatform/common/strutf16.h"

namespace ruvo {
namespace {

constexpr std::string_view kBlanks = " \t\n\r";
constexpr uint32_t kFirstFormatSize = 1024;
constexpr uint32_t kMaxFormatSize = 0x80000;
constexpr uint32_t kLocalTableEntries = 50;

bool same_byte(char a, char b, bool ignore_case) {
    return ignore_case ? toupper_ascii(a) == toupper_ascii(b) : a == b;
}

// One step of the search: from the index of the pattern's last matched byte to that index after `next`.
int32_t extend_match(const char* pattern, const int32_t* table, int32_t matched, char next, bool ignore_case) {
    while (!same_byte(pattern[matched + 1], next, ignore_case)) {
        if (matched < 0) {
            return -1;
        }
        matched = table[matched];
    }
    return matched + 1;
}

size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xE0) {
        return 2;
    }
    return lead >= 0xF0 && lead <= 0xF7 ? 4 : 3;
}

void map_letters(char* text, char (*map)(char)) {
    const size_t length = text_view(text).size();
    for (size_t i = 0; i < length; i += sequence_length(text[i])) {
        text[i] = map(text[i]);
    }
}

// Returns the length of the whole output, which is complete only when that is below `size`.
int format_into(strutf8& out, uint32_t size, const char* pattern, va_list arguments) {
    out.resize(size);
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(out.data(), size, pattern, copy);
    va_end(copy);
    return length;
}

// Builds a new string, because the pattern and the arguments may point into the one that is to receive it.
strutf8 formatted(uint32_t size, const char* pattern, va_list arguments) {
    strutf8 out;
    const int result = format_into(out, size, pattern, arguments);
    const auto length = static_cast<uint32_t>(result);
    if (result < 0 || length >= std::max(size, kMaxFormatSize)) {
        return {};
    }
    if (length >= size) {
        format_into(out, length + 1, pattern, arguments);
    }
    out.resize(length);
    return out;
}

}  // namespace

strutf8::strutf8(const wchar_t* text) {
    utf16_to_utf8(text, static_cast<uint32_t>(text_view(text).size()), *this);
}

strutf8::strutf8(const strutf16& text) {
    utf16_to_utf8(text.data(), text.length(), *this);
}

strutf8& strutf8::operator=(const char* text) {
    assign(text);
    return *this;
}

strutf8& strutf8::operator=(const strutf16& text) {
    return *this = strutf8(text);
}

strutf8& strutf8::operator+=(const char* text) {
    append(text);
    return *this;
}

void strutf8::append_part(const strutf8& other, uint32_t start, uint32_t count) {
    append(other.substr(start, count).data());
}

void strutf8::replace(uint32_t start, uint32_t count, const char* text) {
    if (text) {
        replace_units(start, count, text, std::strlen(text));
    }
}

void strutf8::format(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    *this = formatted(std::max(length(), kFirstFormatSize), pattern ? pattern : "", arguments);
    va_end(arguments);
}

void strutf8::trim(bool right) {
    if (right) {
        trim_end(kBlanks);
    }
    trimleft();
}

void strutf8::trimleft() {
    trim_start(kBlanks);
}

void strutf8::tolower() {
    map_letters(data(), tolower_ascii<char>);
}

void strutf8::toupper() {
    map_letters(data(), toupper_ascii<char>);
}

int32_t strutf8::find(const char* pattern, uint32_t start, bool ignore_case) const {
    const auto count = static_cast<uint32_t>(text_view(pattern).size());
    if (count == 0 || !has_range(start, count)) {
        return -1;
    }
    int32_t local_table[kLocalTableEntries];
    const heap_ptr<int32_t> heap_table = count > kLocalTableEntries ? allocate_units<int32_t>(count) : nullptr;
    int32_t* const table = heap_table ? heap_table.get() : local_table;
    kmp_table(pattern, count, table, ignore_case);

    int32_t matched = -1;
    for (uint32_t i = start; i < length(); ++i) {
        matched = extend_match(pattern, table, matched, data()[i], ignore_case);
        if (static_cast<uint32_t>(matched + 1) == count) {
            return static_cast<int32_t>(i + 1 - count);
        }
    }
    return -1;
}

int32_t strutf8::rfind(const char* pattern, uint32_t offset, bool ignore_case) const {
    const auto count = static_cast<uint32_t>(text_view(pattern).size());
    if (count == 0 || !has_range(offset, count)) {
        return -1;
    }
    auto candidate = static_cast<int32_t>(length() - offset - count);
    while (candidate >= 0 && prefix_compare(data_at(candidate), pattern, ignore_case) != 1) {
        --candidate;
    }
    return candidate;
}

bool strutf8::EndsWith(const char* suffix) const {
    const std::string_view ending = text_view(suffix);
    return !ending.empty() && view().ends_with(ending);
}

int strutf8::compare(uint32_t start, uint32_t count, const strutf8& other) const {
    if (!has_range(start, count)) {
        return -1;
    }
    const std::string_view part = text_view(c_str() + start, count);
    const int order = part.substr(0, part.find('\0')).compare(other.c_str());
    return (order > 0) - (order < 0);
}

strutf8 strutf8::substr(uint32_t start, uint32_t count) const {
    if (start == 0 && count == kToEnd) {
        return *this;
    }
    const uint32_t wanted = count == kToEnd ? 0 : count;
    return has_range(start, wanted) ? strutf8(c_str() + start, wanted) : strutf8();
}

strutf8 strutf8::operator+(const char* text) const {
    strutf8 sum = *this;
    sum.append(text);
    return sum;
}

strutf8 operator+(const strutf8& a, const strutf8& b) {
    strutf8 sum = a;
    sum.append(b.data(), b.length());
    return sum;
}

bool operator<(const strutf8& a, const strutf8& b) {
    if (a.empty() || b.empty()) {
        return !b.empty();
    }
    return std::strcmp(a.data(), b.data()) < 0;
}

bool is_blank(const char* character) {
    return character && kBlanks.find(*character) != std::string_view::npos;
}

int prefix_compare(const char* subject, const char* pattern, bool ignore_case) {
    for (; pattern && *pattern; ++subject, ++pattern) {
        if (!subject || !*subject) {
            return -1;
        }
        if (!same_byte(*subject, *pattern, ignore_case)) {
            return 0;
        }
    }
    return 1;
}

int32_t kmp_table(const char* pattern, uint32_t length, int32_t* table, bool ignore_case) {
    int32_t border = -1;
    for (uint32_t i = 0; i < length; ++i) {
        if (i > 0) {
            border = extend_match(pattern, table, border, pattern[i], ignore_case);
        }
        table[i] = border;
    }
    return border;
}

}  // namespace ruvo
