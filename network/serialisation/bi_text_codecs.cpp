#include "network/serialisation/bi_text_codecs.h"

#include <array>
#include <atomic>
#include <charconv>
#include <limits>
#include <optional>
#include <ranges>

#include "xplatform/common/ascii.h"
#include "xplatform/common/code_page.h"
#include "xplatform/common/log.h"

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr std::string_view kIdAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ~@$%`(){}[]_";
constexpr uint32_t kIdBase = kIdAlphabet.size();
constexpr size_t kIdBytes = 16;
constexpr size_t kIdHexLength = 2 * kIdBytes;
constexpr size_t kIdTextLength = 23;
constexpr size_t kTailLength = 4;
constexpr size_t kMaxLongFormLength = 43;

// A 128-bit number, least significant byte first.
using identifier = std::array<char, kIdBytes>;

template <typename Unit, size_t N>
std::basic_string_view<Unit> view_of(const std::array<Unit, N>& units) {
    return {units.data(), N};
}

template <typename Unit>
void write_hex(std::string_view bytes, Unit* out) {
    for (const uint8_t byte : bytes) {
        *out++ = kHexDigits[byte >> 4];
        *out++ = kHexDigits[byte & 0x0F];
    }
}

// `digits` has an even length.
bool read_hex(std::string_view digits, char* out) {
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int high = ruvo::hex_digit_value(digits[i]);
        const int low = ruvo::hex_digit_value(digits[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        *out++ = static_cast<char>(high << 4 | low);
    }
    return true;
}

std::array<char, kIdTextLength> write_id(identifier number) {
    std::array<char, kIdTextLength> text;
    for (char& digit : text) {
        uint32_t remainder = 0;
        for (char& byte : std::views::reverse(number)) {
            const uint32_t dividend = remainder << 8 | static_cast<uint8_t>(byte);
            byte = static_cast<char>(dividend / kIdBase);
            remainder = dividend % kIdBase;
        }
        digit = kIdAlphabet[remainder];
    }
    return text;
}

// What exceeds 128 bits is dropped.
std::optional<identifier> read_id(std::wstring_view text) {
    if (text.size() != kIdTextLength) {
        return std::nullopt;
    }
    identifier number{};
    for (const wchar_t unit : std::views::reverse(text)) {
        const auto digit = std::find(kIdAlphabet.begin(), kIdAlphabet.end(), ruvo::toupper_ascii(unit));
        if (digit == kIdAlphabet.end()) {
            return std::nullopt;
        }
        auto carry = static_cast<uint32_t>(digit - kIdAlphabet.begin());
        for (char& byte : number) {
            carry += static_cast<uint8_t>(byte) * kIdBase;
            byte = static_cast<char>(carry);
            carry >>= 8;
        }
    }
    return number;
}

constexpr bool is_bare_long_form_length(size_t length) {
    return length == kIdHexLength + kTailLength || length == kIdHexLength + kTailLength + 1;
}

// With the four hyphens of a GUID, a tail of five, and up to two braces.
constexpr bool is_decorated_long_form_length(size_t length) {
    return length >= kMaxLongFormLength - 2 && length <= kMaxLongFormLength;
}

std::string_view undecorate(std::string_view text, std::array<char, kMaxLongFormLength>& storage) {
    size_t kept = 0;
    for (const char character : text) {
        const bool decoration = character == '{' || character == '}' || character == '-';
        if (!decoration && !(character == '0' && kept == kIdHexLength)) {
            storage[kept++] = character;
        }
    }
    return {storage.data(), kept};
}

template <typename From, typename Text, typename To>
bool convert(bool (*conversion)(const From*, uint32_t, Text&), const From* units, uint32_t count, bi_holder<To>& out) {
    Text converted;
    return conversion(units, count, converted) && !converted.empty() && out.store(converted.view());
}

// Stores the `length` units that `fill` writes, if it succeeds.
template <typename Unit, typename Fill>
bool store_filled(bi_holder<Unit>& out, size_t length, Fill fill) {
    const ruvo::heap_ptr<Unit> units(static_cast<Unit*>(std::malloc(length * sizeof(Unit))));
    if (!units) {
        out.clear();
        return false;
    }
    return fill(units.get()) && out.store(std::basic_string_view(units.get(), length));
}

}  // namespace

bool bi_hex_encode(const void* bytes, uint32_t count, tag_bi_stru16& out) {
    const std::string_view input = bi_bytes_view(bytes, count);
    return input.empty() || store_filled(out, 2 * input.size(), [input](wchar_t* digits) {
               write_hex(input, digits);
               return true;
           });
}

bool bi_hex_encode(const tag_bi_buf& bytes, tag_bi_stru16& out) {
    return bi_hex_encode(bytes.data(), bytes.length(), out);
}

bool bi_hex_decode(const tag_bi_str& text, tag_bi_buf& out) {
    if (text.empty() || text.length() % 2 != 0) {
        return false;
    }
    return store_filled(out, text.length() / 2, [&text](char* bytes) { return read_hex(text.view(), bytes); });
}

bool bi_id_to_text(const tag_bi_buf& id, tag_bi_str& out) {
    if (id.length() != kIdBytes) {
        return false;
    }
    identifier number;
    std::copy_n(id.data(), kIdBytes, number.begin());
    return out.store(view_of(write_id(number)));
}

bool bi_text_to_id(const tag_bi_stru16& text, tag_bi_buf& out) {
    const std::optional<identifier> number = read_id(text.view());
    return number && out.store(view_of(*number));
}

bool bi_compact_expand(const tag_bi_stru16& compact, tag_bi_str& out) {
    const std::optional<identifier> number = read_id(compact.view().substr(0, kIdTextLength));
    if (!number || compact.length() != kIdTextLength + kTailLength) {
        return false;
    }
    std::array<wchar_t, kIdHexLength + kTailLength> text;
    write_hex(view_of(*number), text.data());
    std::copy_n(compact.data() + kIdTextLength, kTailLength, text.data() + kIdHexLength);
    return bi_wtext_to_utf8(text.data(), static_cast<uint32_t>(text.size()), out);
}

bool bi_compact_shrink(const tag_bi_str& text, tag_bi_str& out) {
    std::array<char, kMaxLongFormLength> storage;
    std::string_view bare;
    if (is_bare_long_form_length(text.length()) || is_decorated_long_form_length(text.length())) {
        bare = undecorate(text.view(), storage);
    }
    identifier number;
    if (is_bare_long_form_length(bare.size()) && read_hex(bare.substr(0, kIdHexLength), number.data())) {
        return out.store(view_of(write_id(number)), bare.substr(kIdHexLength));
    }
    return out.store(text.view());
}

bool bi_gbk_to_wtext(const char* gbk, uint32_t count, tag_bi_stru16& out) {
    return convert<char, ruvo::strutf16>(ruvo::gbk_to_utf16, gbk, count, out);
}

bool bi_utf8_to_wtext(const char* utf8, uint32_t count, tag_bi_stru16& out) {
    return convert<char, ruvo::strutf16>(ruvo::utf8_to_utf16, utf8, count, out);
}

bool bi_wtext_to_gbk(const wchar_t* units, uint32_t count, tag_bi_str& out) {
    return convert<wchar_t, ruvo::strutf8>(ruvo::utf16_to_gbk, units, count, out);
}

bool bi_wtext_to_utf8(const wchar_t* units, uint32_t count, tag_bi_str& out) {
    return convert<wchar_t, ruvo::strutf8>(ruvo::utf16_to_utf8, units, count, out);
}

bool bi_u64_to_text(uint64_t value, bi_holder<char>& out) {
    char digits[std::numeric_limits<uint64_t>::digits10 + 1];
    return out.store(std::string_view(digits, std::to_chars(digits, std::end(digits), value).ptr));
}

int bi_codec_fail_log() {
    constexpr uint32_t kReportedLines[] = {403, 404, 405, 406, 407};
    for (const uint32_t line : kReportedLines) {
        ruvolog_base_print(RUVOLOG_ERROR, "CFEventProxy", line, "===== -> BrokenCodec Fail! <- =====");
    }
    return 0;
}

uint32_t bi_process_setting() {
    constexpr uint32_t kNotSet = 0xFFFFFFFF;
    static constinit std::atomic<uint32_t> setting = kNotSet;
    uint32_t expected = kNotSet;
    setting.compare_exchange_strong(expected, 1);
    return setting;
}
