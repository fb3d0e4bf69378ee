#include "network/serialisation/bi_serialize.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

bi_serialize_impl::~bi_serialize_impl() {
    std::free(m_data);
}

void bi_serialize_impl::write(const void* bytes, uint32_t count) {
    if (const uint32_t stored = std::min(count, remaining())) {
        std::memmove(m_data + m_position, bytes, stored);
    }
    // A position that wrapped would let the next write overwrite the start.
    m_position += std::min(count, UINT32_MAX - m_position);
}

bool bi_serialize_impl::read(void* destination, uint32_t count) {
    if (count > remaining()) {
        return false;
    }
    if (count != 0) {
        std::memmove(destination, m_data + m_position, count);
        m_position += count;
    }
    return true;
}

bool bi_serialize_impl::write_magic(uint32_t value) {
    write_u32(value);
    return true;
}

bool bi_serialize_impl::check_magic(uint32_t expected, bool consume) {
    const uint32_t start = m_position;
    uint32_t value = 0;
    const bool matched = read_u32(value) && value == expected;
    if (!matched || !consume) {
        m_position = start;
    }
    return matched;
}

void bi_serialize_impl::write_block(const void* bytes, uint32_t count) {
    write_u32(count);
    write(bytes, count);
}

bool bi_serialize_impl::read_block(const uint8_t*& bytes) {
    const uint32_t start = m_position;
    uint32_t count = 0;
    if (!read_u32(count) || count > remaining()) {
        m_position = start;
        return false;
    }
    bytes = m_data + m_position;
    return true;
}

void bi_serialize_impl::detach(uint8_t*& data, uint32_t& length, bool release) {
    data = m_data;
    length = m_position;
    if (release) {
        m_data = nullptr;
        m_position = m_size = 0;
    }
}

bool bi_serialize_impl::seek(int32_t origin, uint32_t offset) {
    switch (origin) {
        case bi_seek_begin:
            m_position = offset;
            return true;
        case bi_seek_current:
            m_position += offset;
            return true;
        case bi_seek_end:
            m_position = m_size;
            return true;
        default:
            return false;
    }
}
