/*
 * Reserves whole pages plus one, commits all but the last, and hands out the tail of the committed
 * part.
 */
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace test {

// Bytes that end at an inaccessible page, so that touching one byte too many crashes the test.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size) : m_size(size) {
        // For 5000 bytes, 8192 are usable and the data starts at offset 3192. An access just
        // before the start can therefore go unnoticed.
        const size_t usable = (size + kPageSize - 1) / kPageSize * kPageSize;
        m_pages = static_cast<uint8_t*>(VirtualAlloc(nullptr, usable + kPageSize, MEM_RESERVE, PAGE_NOACCESS));
        // With size 0 nothing is committed, and m_data points at the inaccessible page itself.
        if (usable > 0) {
            VirtualAlloc(m_pages, usable, MEM_COMMIT, PAGE_READWRITE);
        }
        m_data = m_pages + usable - size;
    }
    GuardedBuffer(const void* bytes, size_t size) : GuardedBuffer(size) {
        if (size > 0) {
            std::memcpy(m_data, bytes, size);
        }
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    ~GuardedBuffer() { VirtualFree(m_pages, 0, MEM_RELEASE); }

    uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    static constexpr size_t kPageSize = 4096;

    uint8_t* m_pages;
    uint8_t* m_data;
    size_t m_size;
};

}  // namespace test
