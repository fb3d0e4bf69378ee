#pragma once

#include <string_view>

#include "xplatform/common/basic_buffer.h"

namespace ruvo {

// `length` units of `text`, or the units before its terminator when `length` is 0. A null text is empty.
template <typename Char>
constexpr std::basic_string_view<Char> text_view(const Char* text, uint32_t length = 0) {
    using view = std::basic_string_view<Char>;
    if (!text) {
        return view();
    }
    return length == 0 ? view(text) : view(text, length);
}

// What strutf8 and strutf16 have in common. A text and its length are read as text_view reads them.
template <typename Char>
struct basic_text : basic_buffer<Char> {
public:
    // Never null, unlike data().
    const Char* c_str() const { return this->empty() ? &kEmptyText : this->data(); }
    std::basic_string_view<Char> view() const { return {c_str(), this->length()}; }

    void assign(const Char* text, uint32_t length = 0) {
        const auto units = text_view(text, length);
        this->assign_units(units.data(), units.size());
    }

    void append(const Char* text, uint32_t length = 0) {
        const auto units = text_view(text, length);
        this->append_units(units.data(), units.size());
    }

protected:
    static int32_t index_or_none(size_t index) {
        return index == std::basic_string_view<Char>::npos ? -1 : static_cast<int32_t>(index);
    }

    void trim_end(std::basic_string_view<Char> blanks) {
        const uint32_t kept = index_or_none(view().find_last_not_of(blanks)) + 1;
        this->erase_units(kept, this->length() - kept);
    }

    void trim_start(std::basic_string_view<Char> blanks) {
        const int32_t first = index_or_none(view().find_first_not_of(blanks));
        this->erase_units(0, first < 0 ? this->length() : first);
    }

private:
    static constexpr Char kEmptyText{};
};

}  // namespace ruvo
