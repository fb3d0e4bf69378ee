#include "xplatform/common/strutf16.h"

#include "xplatform/common/ascii.h"
#include "xplatform/common/code_page.h"
#include "xplatform/common/strutf8.h"

namespace ruvo {

strutf16::strutf16(const char* utf8, uint32_t length) {
    utf8_to_utf16(utf8, static_cast<uint32_t>(text_view(utf8, length).size()), *this);
}

strutf16::strutf16(const strutf8& text) : strutf16(text.data(), text.length()) {}

strutf16& strutf16::operator=(const char* utf8) {
    return *this = strutf16(utf8);
}

strutf16& strutf16::operator=(const strutf8& text) {
    return *this = strutf16(text);
}

void strutf16::tolower() {
    std::transform(data(), data_at(length()), data(), tolower_ascii<wchar_t>);
}

void strutf16::toupper() {
    std::transform(data(), data_at(length()), data(), toupper_ascii<wchar_t>);
}

void strutf16::trim(bool right, bool left) {
    if (right) {
        trim_end(L" ");
    }
    if (left) {
        trim_start(L" ");
    }
}

int32_t strutf16::find(const wchar_t* pattern, uint32_t start) const {
    const std::wstring_view wanted = text_view(pattern);
    return wanted.empty() ? -1 : index_or_none(view().find(wanted, start));
}

}  // namespace ruvo
