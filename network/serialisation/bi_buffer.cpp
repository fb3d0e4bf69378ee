#include "network/serialisation/bi_buffer.h"

#include <algorithm>
#include <cstring>

#include "xplatform/common/swap_values.h"

bi_buffer& bi_buffer::operator=(const bi_buffer& other) {
    assign(other);
    return *this;
}

bi_buffer& bi_buffer::operator=(const tag_bi_buf& holder) {
    assign(holder.data(), holder.length());
    return *this;
}

bool bi_buffer::clear() {
    std::free(detach());
    return true;
}

bool bi_buffer::assign(const void* bytes, uint32_t count) {
    if (bytes == data()) {
        return false;
    }
    const std::string_view source = bi_bytes_view(bytes, count);
    return source.empty() ? clear() : rebuild(0, source, count) != nullptr;
}

bool bi_buffer::attach(void* block, uint32_t count) {
    if (block == data()) {
        return false;
    }
    clear();
    if (block && count != 0) {
        m_data.reset(static_cast<uint8_t*>(block));
        m_length = m_capacity = count;
    }
    return true;
}

uint8_t* bi_buffer::detach() {
    m_length = m_capacity = 0;
    return m_data.release();
}

uint8_t* bi_buffer::set_length(uint32_t length) {
    if (length == 0) {
        clear();
        return nullptr;
    }
    return rebuild(std::min(m_length, length), {}, length);
}

uint8_t* bi_buffer::append(const void* bytes, uint32_t count) {
    const std::string_view source = bi_bytes_view(bytes, count);
    return source.empty() ? nullptr : rebuild(m_length, source, uint64_t{m_length} + count);
}

bool bi_buffer::set_block_size(uint32_t size) {
    if (size != 0) {
        m_block_size = size;
    }
    return size != 0;
}

bool bi_buffer::get_byte(uint32_t index, uint8_t* value) const {
    if (!value || index >= m_length) {
        return false;
    }
    *value = m_data[index];
    return true;
}

bool bi_buffer::set_byte(uint32_t index, uint8_t value) {
    if (index >= m_length) {
        return false;
    }
    m_data[index] = value;
    return true;
}

int32_t bi_buffer::compare(const void* bytes, uint32_t count) const {
    return bytes ? std::clamp(view().compare(bi_bytes_view(bytes, count)), -1, 1) : -1;
}

void bi_buffer::swap(bi_buffer& other) noexcept {
    m_data.swap(other.m_data);
    ruvo::swap_values(m_length, other.m_length);
    ruvo::swap_values(m_block_size, other.m_block_size);
    ruvo::swap_values(m_capacity, other.m_capacity);
}

tag_bi_buf bi_buffer::to_tag_bi_buf() const {
    tag_bi_buf holder;
    holder.store(view());
    return holder;
}

// Makes the buffer `length` bytes long, beginning with its first `kept` bytes and then `added`.
uint8_t* bi_buffer::rebuild(uint32_t kept, std::string_view added, uint64_t length) {
    // Outlives the copying, because `added` may lie in it.
    ruvo::heap_ptr<uint8_t> old_block;
    if (length > m_capacity) {
        old_block.reset(detach());
        const uint64_t capacity = (length + m_block_size - 1) / m_block_size * m_block_size;
        m_data.reset(capacity <= UINT32_MAX ? static_cast<uint8_t*>(std::calloc(capacity, 1)) : nullptr);
        if (!m_data) {
            return nullptr;
        }
        m_capacity = static_cast<uint32_t>(capacity);
        std::copy_n(old_block.get(), kept, data());
    }
    if (!added.empty()) {
        std::memmove(data() + kept, added.data(), added.size());
    }
    m_length = static_cast<uint32_t>(length);
    return data();
}
