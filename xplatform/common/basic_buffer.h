#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "xplatform/common/runtime_heap.h"
#include "xplatform/common/swap_values.h"

namespace ruvo {

// The storage behind strutf8, strutf16 and stream. One thread at a time; copies are independent.
//
// An empty value has no buffer, so data() is null. Any other is followed by a zero unit that length() does not count,
// and may contain zero units too. A source may lie inside the value that it changes. A length above kMaxLength and an
// exhausted heap are fatal.
template <typename Unit>
struct basic_buffer {
public:
    static constexpr uint32_t kMaxLength = 0x7FFFFFFF / sizeof(Unit) - 1;

    virtual ~basic_buffer() { std::free(m_data); }

    Unit* data() { return m_data; }
    const Unit* data() const { return m_data; }
    // Not range-checked.
    Unit* data_at(uint32_t index) { return m_data + index; }
    const Unit* data_at(uint32_t index) const { return m_data + index; }

    uint32_t length() const { return m_length; }
    uint32_t capacity() const { return m_capacity; }
    bool empty() const { return m_length == 0; }

    void clear() { adopt(nullptr, 0); }

    // Added units are zero. Returns `length`.
    uint32_t resize(uint32_t length) {
        const uint32_t old_length = m_length;
        fit(length);
        if (length > old_length) {
            std::fill(m_data + old_length, m_data + length, Unit{});
        }
        return length;
    }

protected:
    basic_buffer() = default;
    basic_buffer(const basic_buffer& other) { assign_units(other.m_data, other.m_length); }
    basic_buffer(basic_buffer&& other) noexcept { swap(other); }

    basic_buffer& operator=(const basic_buffer& other) {
        assign_units(other.m_data, other.m_length);
        return *this;
    }

    basic_buffer& operator=(basic_buffer&& other) noexcept {
        basic_buffer(std::move(other)).swap(*this);
        return *this;
    }

    bool same_units(const basic_buffer& other) const {
        return std::equal(m_data, m_data + m_length, other.m_data, other.m_data + other.m_length);
    }

    bool has_range(uint32_t start, uint32_t count) const { return start <= m_length && count <= m_length - start; }

    // Null units empty the value.
    void assign_units(const Unit* units, size_t count) {
        if (!units || count == 0) {
            clear();
            return;
        }
        const heap_ptr<Unit> copy = copy_if_inside(units, count);
        fit(count);
        std::copy_n(copy ? copy.get() : units, count, m_data);
    }

    void append_units(const Unit* units, size_t count) {
        if (units && count != 0) {
            replace_units(m_length, 0, units, count);
        }
    }

    void erase_units(uint32_t start, uint32_t count) { replace_units(start, count, nullptr, 0); }

    // Null units only remove. A range out of bounds changes nothing. The buffer never shrinks.
    void replace_units(uint32_t start, uint32_t removed, const Unit* units, size_t count) {
        if (!has_range(start, removed)) {
            return;
        }
        const size_t inserted = units ? count : 0;
        const uint32_t tail = m_length - start - removed;
        const uint32_t length = checked_length(start + inserted + tail);
        if (length == 0) {
            clear();
            return;
        }
        const heap_ptr<Unit> copy = copy_if_inside(units, inserted);
        if (length >= m_capacity) {
            reallocate_for(length);
        }
        std::memmove(m_data + start + inserted, m_data + start + removed, tail * sizeof(Unit));
        std::copy_n(copy ? copy.get() : units, inserted, m_data + start);
        terminate_at(length);
    }

    // Takes a heap block of exactly `count` units. It has no terminator, but as it is full, every operation that would
    // write one at its end reallocates it first.
    void adopt(Unit* block, uint32_t count) {
        if (block != m_data) {
            std::free(m_data);
        }
        if (count == 0) {
            std::free(std::exchange(block, nullptr));
        }
        m_data = block;
        m_capacity = m_length = block ? count : 0;
    }

    Unit* release() {
        m_capacity = m_length = 0;
        return std::exchange(m_data, nullptr);
    }

private:
    static uint32_t checked_length(size_t length) {
        if (length > kMaxLength) {
            fail_buffer_assertion("_l <= 0x7FFFFFFF/sizeof(T)");
        }
        return static_cast<uint32_t>(length);
    }

    // Shrinks only below half the capacity, so that a value hovering around one size keeps its buffer.
    void fit(size_t wanted) {
        const uint32_t length = checked_length(wanted);
        if (length == 0) {
            clear();
            return;
        }
        if (length >= m_capacity || length + 1 < m_capacity / 2) {
            reallocate_for(length);
        }
        terminate_at(length);
    }

    void reallocate_for(uint32_t length) {
        m_capacity = 2 * std::bit_floor(length + 1);
        m_data = reallocate_units(m_data, size_t{m_capacity} + 1);
    }

    void terminate_at(uint32_t length) {
        m_length = length;
        m_data[length] = Unit{};
    }

    // Units of this very buffer would move or be freed before they are read. Null for any other source.
    heap_ptr<Unit> copy_if_inside(const Unit* units, size_t count) const {
        const std::less<const Unit*> before;
        if (count == 0 || !m_data || before(units, m_data) || before(m_data + m_length, units)) {
            return nullptr;
        }
        heap_ptr<Unit> copy = allocate_units<Unit>(count);
        std::copy_n(units, count, copy.get());
        return copy;
    }

    void swap(basic_buffer& other) noexcept {
        swap_values(m_capacity, other.m_capacity);
        swap_values(m_length, other.m_length);
        swap_values(m_data, other.m_data);
    }

    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
    Unit* m_data = nullptr;
};

}  // namespace ruvo
