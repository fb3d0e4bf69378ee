#pragma once

#include <cstdint>
#include <string_view>

#include "network/serialisation/bi_holder.h"
#include "xplatform/common/number_text.h"
#include "xplatform/common/runtime_heap.h"

// Owned bytes that grow to exactly the length asked for, rounded up to the block size. One thread at a time.
//
// An empty buffer has no block. A source may lie inside the buffer. An allocation that fails leaves the buffer empty.
class bi_buffer {
public:
    bi_buffer() = default;
    // A copy does not inherit the block size.
    bi_buffer(const bi_buffer& other) { assign(other); }
    bi_buffer& operator=(const bi_buffer& other);
    bi_buffer& operator=(const tag_bi_buf& holder);

    bool is_empty() const { return !m_data; }
    uint8_t* data() { return m_data.get(); }
    const uint8_t* data() const { return m_data.get(); }
    uint32_t length() const { return m_length; }
    uint32_t capacity() const { return m_capacity; }
    std::string_view view() const { return bi_bytes_view(data(), m_length); }

    // Keeps the block size. Always true.
    bool clear();

    // False, and no change, when the source pointer is data() itself, also when both are null. No bytes clear.
    bool assign(const void* bytes, uint32_t count);
    bool assign(const bi_buffer& other) { return assign(other.data(), other.length()); }
    // As assign, but takes over a malloc() block. With a count of 0 the block stays the caller's.
    bool attach(void* block, uint32_t count);
    // Hands the block to the caller, who releases it with free().
    [[nodiscard]] uint8_t* detach();

    // Keeps the content and returns data().
    uint8_t* set_length(uint32_t length);
    // Returns data(), or null when there was nothing to append.
    uint8_t* append(const void* bytes, uint32_t count);

    // Applies from the next allocation on. False for 0.
    bool set_block_size(uint32_t size);

    bool get_byte(uint32_t index, uint8_t* value) const;
    bool set_byte(uint32_t index, uint8_t value);

    // Negative, zero or positive, by unsigned bytes and then by length; -1 for null bytes.
    int32_t compare(const void* bytes, uint32_t count) const;

    void swap(bi_buffer& other) noexcept;
    tag_bi_buf to_tag_bi_buf() const;

private:
    uint8_t* rebuild(uint32_t kept, std::string_view added, uint64_t length);

    ruvo::heap_ptr<uint8_t> m_data;
    uint32_t m_length = 0;
    uint32_t m_block_size = 1;
    uint32_t m_capacity = 0;
};

// Units before the terminator; 0 for a null text.
inline uint32_t bi_wcslen(const wchar_t* text) {
    return ruvo_wcslen(text);
}
