#include "xplatform/common/number_text.h"

#include <charconv>
#include <limits>
#include <string_view>
#include <type_traits>

#include "xplatform/common/ascii.h"
#include "xplatform/common/basic_text.h"
#include "xplatform/common/runtime_heap.h"

namespace {

constexpr size_t kMaxDecimalDigits = 20;

bool skip(std::string_view& text, std::string_view prefix) {
    const bool present = text.starts_with(prefix);
    if (present) {
        text.remove_prefix(prefix.size());
    }
    return present;
}

void skip_spaces(std::string_view& text) {
    while (skip(text, " ")) {
    }
}

template <typename Number>
bool parse(const char* text, Number& out) {
    using Magnitude = std::make_unsigned_t<Number>;
    constexpr auto kLargest = static_cast<Magnitude>(std::numeric_limits<Number>::max());

    out = 0;
    std::string_view rest = ruvo::text_view(text);
    if (rest.empty()) {
        return false;
    }
    skip_spaces(rest);
    const bool negative = !skip(rest, "+") && std::is_signed_v<Number> && skip(rest, "-");
    const Magnitude base = skip(rest, "0x") || skip(rest, "0X") ? 16 : 10;

    Magnitude value = 0;
    bool overflow = false;
    for (; !rest.empty(); rest.remove_prefix(1)) {
        const auto digit = static_cast<Magnitude>(ruvo::hex_digit_value(rest.front()));
        if (digit >= base) {
            break;
        }
        overflow = overflow || value > (kLargest - digit) / base;
        value = value * base + digit;
    }
    out = static_cast<Number>(negative ? Magnitude{0} - value : value);
    skip_spaces(rest);
    return rest.empty() && !overflow;
}

}  // namespace

bool ruvo_is_digits(const char* text) {
    return ruvo::text_view(text).find_first_not_of("0123456789") == std::string_view::npos;
}

bool ruvo_u64_to_text(uint64_t value, char** text, uint32_t* length) {
    if (!text || !length) {
        return false;
    }
    *text = ruvo::allocate_units<char>(kMaxDecimalDigits + 1).release();
    char* const end = std::to_chars(*text, *text + kMaxDecimalDigits, value).ptr;
    *end = '\0';
    *length = static_cast<uint32_t>(end - *text);
    return true;
}

bool ruvo_i64_to_text(int64_t value, char** text, uint32_t* length) {
    return ruvo_u64_to_text(static_cast<uint64_t>(value), text, length);
}

bool ruvo_str_to_i32(const char* text, int32_t& out) {
    return parse(text, out);
}

bool ruvo_str_to_u32(const char* text, uint32_t& out) {
    return parse(text, out);
}

bool ruvo_str_to_i64(const char* text, int64_t& out) {
    return parse(text, out);
}

bool ruvo_str_to_u64(const char* text, uint64_t& out) {
    return parse(text, out);
}

uint32_t ruvo_wcslen(const wchar_t* text) {
    return static_cast<uint32_t>(ruvo::text_view(text).size());
}
