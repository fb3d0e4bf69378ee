#pragma once

// Owning holders of bytes and text. One thread at a time.
//
// An empty holder has a null pointer. Assignment copies into a fresh block, so the source may be the holder itself or
// lie inside it. When the block cannot be allocated the holder ends up empty. A null text is the empty text.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "xplatform/common/runtime_heap.h"

// As a count: up to the terminator.
inline constexpr uint32_t kBiToTerminator = 0xFFFFFFFF;

template <typename Unit>
class bi_holder {
public:
    using view_type = std::basic_string_view<Unit>;

    virtual ~bi_holder() = default;

    Unit* data() { return m_data.get(); }
    const Unit* data() const { return m_data.get(); }
    uint32_t length() const { return m_length; }
    bool empty() const { return m_length == 0; }
    view_type view() const { return {data(), m_length}; }
    size_t size_in_bytes() const { return m_length * sizeof(Unit); }

    bool equals(const bi_holder& other) const { return view() == other.view(); }
    void clear() { adopt(nullptr, 0); }

    // Replaces the content with the parts, one after the other, and terminates it. False when there is no memory.
    template <typename... Views>
    bool store(const Views&... parts) {
        const size_t length = (view_type(parts).size() + ...);
        ruvo::heap_ptr<Unit> block;
        if (length != 0 && length < kBiToTerminator) {
            block.reset(static_cast<Unit*>(std::calloc(length * sizeof(Unit) + kSpareBytes, 1)));
        }
        if (Unit* next = block.get()) {
            ((next = std::ranges::copy(view_type(parts), next).out), ...);
        }
        adopt(std::move(block), static_cast<uint32_t>(length));
        return m_length == length;
    }

protected:
    bi_holder() = default;
    bi_holder(const bi_holder& other) { store(other.view()); }
    bi_holder(bi_holder&& other) noexcept { *this = std::move(other); }

    bi_holder& operator=(const bi_holder& other) {
        store(other.view());
        return *this;
    }

    bi_holder& operator=(bi_holder&& other) noexcept {
        adopt(std::move(other.m_data), std::exchange(other.m_length, 0));
        return *this;
    }

    void adopt(ruvo::heap_ptr<Unit> block, uint32_t length) {
        m_length = block ? length : 0;
        m_data = std::move(block);
    }

private:
    // Room for a terminator of either width.
    static constexpr size_t kSpareBytes = 2;

    uint32_t m_length = 0;
    ruvo::heap_ptr<Unit> m_data;
};

// Bytes, which need not be terminated.
class tag_bi_buf : public bi_holder<char> {
public:
    tag_bi_buf() = default;
    // Empty for a count below 1.
    tag_bi_buf(const void* bytes, int32_t count) { assign(bytes, count); }

    void assign(const void* bytes, int32_t count);
    // Takes over a malloc() block of at least one byte.
    void attach(void* block, uint32_t count) { adopt(ruvo::heap_ptr<char>(static_cast<char*>(block)), count); }
};

// Terminated UTF-16 text.
class tag_bi_stru16 : public bi_holder<wchar_t> {
public:
    tag_bi_stru16() = default;
    explicit tag_bi_stru16(const char* utf8, uint32_t count = kBiToTerminator);
    // -1 means up to the terminator.
    explicit tag_bi_stru16(const wchar_t* units, int32_t count = -1);

    tag_bi_stru16& operator=(const char* utf8) { return *this = tag_bi_stru16(utf8); }
};

// Terminated byte text. UTF-16 is converted to UTF-8.
class tag_bi_str : public bi_holder<char> {
public:
    tag_bi_str() = default;
    explicit tag_bi_str(const char* text);
    explicit tag_bi_str(const tag_bi_stru16& text);

    tag_bi_str& operator=(const char* text) { return *this = tag_bi_str(text); }
    tag_bi_str& operator=(const tag_bi_stru16& text) { return *this = tag_bi_str(text); }
};

class bi_str_utf16 : public tag_bi_stru16 {
public:
    using tag_bi_stru16::tag_bi_stru16;

    // Return the new length.
    uint32_t assign(const char* utf8, uint32_t count = kBiToTerminator);
    uint32_t assign(const wchar_t* units, int32_t count = -1);

    std::string to_utf8_string() const;
};

class bi_str_utf8 : public tag_bi_str {
public:
    using tag_bi_str::tag_bi_str;

    bi_str_utf8& operator=(const char* text);
    // An empty text leaves the present content.
    bi_str_utf8& operator=(const tag_bi_stru16& text);
    void assign(const char* bytes, uint32_t count);
};

// `count` units, or those before the terminator for kBiToTerminator. Empty for a null pointer.
template <typename Unit>
std::basic_string_view<Unit> bi_text_view(const Unit* units, uint32_t count = kBiToTerminator) {
    if (!units) {
        return {};
    }
    return {units, count == kBiToTerminator ? std::char_traits<Unit>::length(units) : count};
}

// Empty for a null pointer.
inline std::string_view bi_bytes_view(const void* bytes, uint32_t count) {
    return {static_cast<const char*>(bytes), bytes ? count : 0};
}
