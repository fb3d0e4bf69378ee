#include "network/utilities/http.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xplatform/common/ascii.h"
#include "xplatform/common/number_text.h"

namespace {

using Text = std::string_view;
using MaybeText = std::optional<Text>;

constexpr uint32_t kStatusOk = 200;
constexpr uint32_t kStatusPartialContent = 206;
constexpr Text kLineEnd = "\r\n";
constexpr Text kHeaderEnd = "\r\n\r\n";
constexpr Text kBlanks = " \t\r\n";

// What follows the first match of `pattern`, whatever its case.
MaybeText After(Text text, Text pattern) {
    const auto match = std::ranges::search(text, pattern, {}, ruvo::tolower_ascii<char>, ruvo::tolower_ascii<char>);
    return match.empty() ? MaybeText() : Text(match.end(), text.end());
}

// The same for `key` and then `separator`, with a blank between the two if there is no match without one.
MaybeText AfterKey(Text text, const std::string& key, char separator) {
    const MaybeText rest = After(text, key + separator);
    return rest ? rest : After(text, key + ' ' + separator);
}

// What comes before the first `end`.
MaybeText Before(MaybeText text, Text end) {
    const size_t length = text ? text->find(end) : Text::npos;
    return length == Text::npos ? MaybeText() : text->substr(0, length);
}

Text TrimStart(Text text) {
    return text.substr(std::min(text.find_first_not_of(kBlanks), text.size()));
}

Text Trim(Text text) {
    return TrimStart(text.substr(0, text.find_last_not_of(kBlanks) + 1));
}

MaybeText HeaderValue(Text message, const char* name) {
    const MaybeText rest = name ? AfterKey(message, std::string("\n") + name, ':') : MaybeText();
    const MaybeText line = Before(rest, "\n");
    const MaybeText value = line ? line : Before(rest, ";");
    return value ? Trim(*value) : value;
}

// A length of 0 would tell the string to look for a terminator.
template <typename String, typename View>
String Copy(View text) {
    return text.empty() ? String() : String(text.data(), static_cast<uint32_t>(text.size()));
}

bool Store(MaybeText text, ruvo::strutf8& out) {
    if (text) {
        out = Copy<ruvo::strutf8>(*text);
    }
    return text.has_value();
}

// The parsers stop at a zero byte, and would miss whatever a peer hides behind one.
template <typename Number>
bool ParseNumber(MaybeText text, bool (*parse)(const char*, Number&), Number& out) {
    return text && text->find('\0') == Text::npos && parse(std::string(*text).c_str(), out);
}

bool StartsWithName(Text text, Text name) {
    return text.size() >= name.size() && std::ranges::equal(text.substr(0, name.size()), name, {},
                                                            ruvo::tolower_ascii<char>, ruvo::tolower_ascii<char>);
}

// The values of every header line of `name`, in their order. As for HeaderValue, the name may have a blank before its
// colon, and the first line is never a header.
std::vector<Text> HeaderValues(Text header, Text name) {
    std::vector<Text> values;
    for (size_t start = header.find('\n'); start != Text::npos; start = header.find('\n', start + 1)) {
        Text line = header.substr(start + 1);
        line = line.substr(0, line.find('\n'));
        if (StartsWithName(line, name)) {
            line.remove_prefix(name.size());
            if (line.starts_with(':') || line.starts_with(" :")) {
                values.push_back(Trim(line.substr(line.find(':') + 1)));
            }
        }
    }
    return values;
}

// The length of the body that the header declares, 0 when it declares none. Nothing when a Content-Length is anything
// but decimal digits, or two of them differ: a server and a proxy in front of it would then frame the message
// differently, and one of them would take part of the body for another message.
std::optional<uint64_t> DeclaredLength(Text header) {
    std::optional<uint64_t> declared;
    for (const Text value : HeaderValues(header, "Content-Length")) {
        // Decimal digits only: no sign, no base prefix, and no more than 64 bits hold.
        uint64_t length = 0;
        const char* const end = value.data() + value.size();
        const auto [stop, error] = std::from_chars(value.data(), end, length);
        if (error != std::errc() || stop != end || (declared && *declared != length)) {
            return std::nullopt;
        }
        declared = length;
    }
    return declared.value_or(0);
}

// How many bytes of a multipart body come before the data of its first part.
std::optional<size_t> FirstPartOffset(Text body, Text boundary) {
    const std::string delimiter = "--" + std::string(boundary);
    const size_t start = body.find(delimiter + std::string(kLineEnd));
    // The delimiter's own line end counts, because a part need not have header lines.
    const size_t end = start == Text::npos ? start : body.find(kHeaderEnd, start + delimiter.size());
    return end == Text::npos ? std::nullopt : std::optional(end + kHeaderEnd.size());
}

template <typename... Arguments>
void AppendFormatted(ruvo::strutf8& text, const char* format, Arguments... arguments) {
    ruvo::strutf8 piece;
    piece.format(format, arguments...);
    text += piece.c_str();
}

}  // namespace

void ruvohttp_build_response_header_ex(ruvo::strutf8& header, uint32_t status, const ruvo::strutf8& extra_lines,
                                       uint64_t total_length, bool keep_alive, bool gzip, uint64_t range_start) {
    ruvo::strutf8 text;
    text.format("HTTP/1.1 %u %s \r\nServer: JX/1.0.0 (Dorvane) \r\n", status,
                status == kStatusOk || status == kStatusPartialContent ? "OK" : "Error");
    if (gzip) {
        text += "Content-Encoding: gzip\r\n";
    }
    const uint64_t length = total_length - std::min(range_start, total_length);
    if (range_start != 0 && length != 0) {
        AppendFormatted(text, "Content-Range: bytes %I64u-%I64u/%I64u\r\n", range_start, total_length - 1,
                        total_length);
    }
    AppendFormatted(text, "Content-Length: %I64u\r\n", length);
    text.append(extra_lines.data(), extra_lines.length());
    text += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    header = std::move(text);
}

void ruvohttp_build_response_header(ruvo::strutf8& header, uint32_t status, uint64_t total_length, bool keep_alive,
                                    bool gzip, uint64_t range_start) {
    ruvohttp_build_response_header_ex(header, status, {}, total_length, keep_alive, gzip, range_start);
}

uint32_t ruvohttp_parse_message_header(const void* data, uint32_t length, uint32_t& base, uint32_t& content_offset,
                                       uint64_t& content_length, ruvo::strutf8& boundary) {
    const Text message = data ? Text(static_cast<const char*>(data), length) : Text();
    const size_t end = message.find(kHeaderEnd);
    if (end == Text::npos) {
        return 0;
    }
    const Text header = message.substr(0, end + kHeaderEnd.size());

    const std::optional<uint64_t> declaredLength = DeclaredLength(header);
    if (!declaredLength) {
        return 0;
    }
    const uint64_t declared = *declaredLength;
    if (!After(header, "multipart/form-data")) {
        base = 0;
        content_offset = static_cast<uint32_t>(header.size());
        content_length = declared;
        return 1;
    }

    const Text delimiter = TrimStart(Before(AfterKey(header, "boundary", '='), kLineEnd).value_or(""));
    const auto skipped = delimiter.empty() ? std::nullopt : FirstPartOffset(message.substr(header.size()), delimiter);
    if (!skipped || *skipped > declared || base > header.size() + *skipped) {
        return 0;
    }
    content_offset = static_cast<uint32_t>(header.size() + *skipped - base);
    content_length = declared - *skipped;
    Store(delimiter, boundary);
    return 1;
}

bool ruvohttp_get_header_value(const ruvo::strutf8& message, const char* name, ruvo::strutf8& value) {
    return Store(HeaderValue(message.view(), name), value);
}

bool ruvohttp_get_header_u32(const ruvo::strutf8& message, const char* name, uint32_t& value) {
    return ParseNumber(HeaderValue(message.view(), name), ruvo_str_to_u32, value);
}

bool ruvohttp_get_range_start(const ruvo::strutf8& message, uint64_t& start) {
    const Text range = HeaderValue(message.view(), "Range").value_or("");
    return ParseNumber(Before(After(range, "bytes="), "-"), ruvo_str_to_u64, start);
}

bool ruvohttp_get_disposition_filename(const ruvo::strutf8& message, ruvo::strutf8& name) {
    const Text disposition = HeaderValue(message.view(), "Content-Disposition").value_or("");
    return Store(Before(After(disposition, "filename=\""), "\""), name);
}

bool ruvohttp_path_file_name(const ruvo::strutf16& path, ruvo::strutf16& name) {
    if (path.empty()) {
        return false;
    }
    name = Copy<ruvo::strutf16>(path.view().substr(path.view().find_last_of(L"/\\") + 1));
    return true;
}
