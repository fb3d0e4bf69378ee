#include "xplatform/common/code_page.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <type_traits>

namespace ruvo {
namespace {

constexpr UINT kGbkCodePage = 936;

template <typename Char>
constexpr bool is_ascii(Char unit) {
    return static_cast<std::make_unsigned_t<Char>>(unit) < 0x80;
}

// Windows reads a negative count as "up to the terminator".
int system_count(size_t count) {
    return static_cast<int>(std::min<size_t>(count, INT_MAX));
}

uint32_t system_convert(UINT code_page, const char* text, size_t length, wchar_t* out, size_t room) {
    return MultiByteToWideChar(code_page, 0, text, system_count(length), out, system_count(room));
}

uint32_t system_convert(UINT code_page, const wchar_t* units, size_t length, char* out, size_t room) {
    return WideCharToMultiByte(code_page, 0, units, system_count(length), out, system_count(room), nullptr, nullptr);
}

// Calls `emit` with each byte of the UTF-8 form.
template <typename Emit>
void for_each_utf8_byte(const wchar_t* units, uint32_t length, Emit emit) {
    constexpr uint32_t kLeadBits[] = {0x00, 0xC0, 0xE0, 0xF0};
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t code = units[i];
        if (i + 1 < length && IS_SURROGATE_PAIR(units[i], units[i + 1])) {
            code = 0x10000 + ((code - HIGH_SURROGATE_START) << 10) + (units[++i] - LOW_SURROGATE_START);
        }
        int following = (code == 0 || code >= 0x80) + (code >= 0x800) + (code >= 0x10000);
        emit(kLeadBits[following] | (code >> (6 * following)));
        while (following-- > 0) {
            emit(0x80 | ((code >> (6 * following)) & 0x3F));
        }
    }
}

// A length that does not fit 32 bits must still break the string's size limit.
template <typename Text>
Text text_of_length(size_t length) {
    Text text;
    text.resize(static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX)));
    return text;
}

// Either direction. One input unit gives at most `expansion` output units.
template <typename From, typename Text>
bool convert_gbk(const From* text, uint32_t length, size_t expansion, Text& out) {
    if (!text || length == 0) {
        return false;
    }
    Text result = text_of_length<Text>(length * expansion);
    const auto prefix = static_cast<uint32_t>(std::find_if_not(text, text + length, is_ascii<From>) - text);
    detail::substitute_non_ascii(text, prefix, result.data());

    uint32_t rest = 0;
    if (prefix < length) {
        auto* const target = result.data_at(prefix);
        rest = system_convert(kGbkCodePage, text + prefix, length - prefix, target, result.length() - prefix);
        if (rest == 0) {
            rest = detail::substitute_non_ascii(text + prefix, length - prefix, target);
        }
    }
    result.resize(prefix + rest);
    out = std::move(result);
    return true;
}

template <typename From, typename Text, typename To>
uint32_t convert_to_block(bool (*convert)(const From*, uint32_t, Text&), const From* text, uint32_t length, To** out) {
    Text result;
    if (!out || !convert(text, length, result) || result.empty()) {
        return 0;
    }
    *out = allocate_units<To>(result.length() + 1).release();
    std::copy_n(result.data(), result.length() + 1, *out);
    return result.length();
}

}  // namespace

bool utf8_to_utf16(const char* text, uint32_t length, strutf16& out) {
    if (!text || length == 0) {
        return false;
    }
    auto result = text_of_length<strutf16>(system_convert(CP_UTF8, text, length, nullptr, 0));
    system_convert(CP_UTF8, text, length, result.data(), result.length());
    out = std::move(result);
    return true;
}

bool utf16_to_utf8(const wchar_t* units, uint32_t length, strutf8& out) {
    if (!units || length == 0) {
        return false;
    }
    size_t count = 0;
    for_each_utf8_byte(units, length, [&count](uint32_t) { ++count; });
    auto result = text_of_length<strutf8>(count);
    for_each_utf8_byte(units, length,
                       [next = result.data()](uint32_t byte) mutable { *next++ = static_cast<char>(byte); });
    out = std::move(result);
    return true;
}

bool gbk_to_utf16(const char* text, uint32_t length, strutf16& out) {
    return convert_gbk(text, length, 1, out);
}

bool utf16_to_gbk(const wchar_t* units, uint32_t length, strutf8& out) {
    return convert_gbk(units, length, 2, out);
}

uint32_t utf8_to_utf16(const char* text, uint32_t length, wchar_t** out) {
    return convert_to_block<char, strutf16>(utf8_to_utf16, text, length, out);
}

uint32_t utf16_to_utf8(const wchar_t* units, uint32_t length, char** out) {
    return convert_to_block<wchar_t, strutf8>(utf16_to_utf8, units, length, out);
}

uint32_t gbk_to_utf16(const char* text, uint32_t length, wchar_t** out) {
    return convert_to_block<char, strutf16>(gbk_to_utf16, text, length, out);
}

uint32_t utf16_to_gbk(const wchar_t* units, uint32_t length, char** out) {
    return convert_to_block<wchar_t, strutf8>(utf16_to_gbk, units, length, out);
}

uint32_t detail::substitute_non_ascii(const char* gbk, uint32_t length, wchar_t* out) {
    uint32_t count = 0;
    for (size_t i = 0; i < length; i += is_ascii(gbk[i]) ? 1 : 2) {
        out[count++] = is_ascii(gbk[i]) ? static_cast<wchar_t>(gbk[i]) : L'?';
    }
    return count;
}

uint32_t detail::substitute_non_ascii(const wchar_t* units, uint32_t length, char* out) {
    std::transform(units, units + length, out,
                   [](wchar_t unit) { return is_ascii(unit) ? static_cast<char>(unit) : '?'; });
    return length;
}

}  // namespace ruvo
