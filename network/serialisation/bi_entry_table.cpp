/*
 * Keeps entries in one growing array and lets none be destroyed while the table is half changed.
 * Releasing an object can run code that calls back into the same table, so each removal first
 * brings array and counts into a valid state.
 */
#include "network/serialisation/bi_entry_table.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "xplatform/common/swap_values.h"

bi_entry bi_entry::of_object(uint32_t type, bi_object* object) {
    bi_entry entry;
    entry.type = type;
    entry.length = kReferenceLength;
    entry.object = object;
    return entry;
}

std::optional<bi_entry> bi_entry::of_bytes(uint32_t type, const void* bytes, uint32_t length) {
    bi_entry entry;
    entry.type = type;
    entry.length = length;
    // The extra byte terminates strings and gives even an empty value a block of its own.
    entry.bytes.reset(static_cast<uint8_t*>(std::calloc(size_t{length} + 1, 1)));
    if (!entry.bytes) {
        return std::nullopt;
    }
    if (bytes) {
        std::memcpy(entry.bytes.get(), bytes, length);
    }
    return entry;
}

bool bi_entry_table::reserve(int32_t capacity) {
    if (capacity <= m_capacity) {
        return true;
    }
    std::unique_ptr<bi_entry[]> larger(new (std::nothrow) bi_entry[capacity]);
    if (!larger) {
        return false;
    }
    std::move(m_entries.get(), m_entries.get() + m_count, larger.get());
    m_entries = std::move(larger);
    m_capacity = capacity;
    return true;
}

bool bi_entry_table::insert(int32_t index, bi_entry entry) {
    constexpr int32_t kFirstCapacity = 2;
    // Capacity doubles from 2 to 4 to 8; the limit keeps 2 * m_count from overflowing.
    if (m_count == m_capacity && (m_count > INT32_MAX / 2 || !reserve(std::max(2 * m_count, kFirstCapacity)))) {
        return false;
    }
    bi_entry* const first = m_entries.get();
    std::move_backward(first + index, first + m_count, first + m_count + 1);
    first[index] = std::move(entry);
    ++m_count;
    return true;
}

void bi_entry_table::replace(int32_t index, bi_entry entry) {
    // The old entry ends up in the parameter and is destroyed with it, when the slot already holds
    // the new one.
    std::swap(m_entries[index], entry);
}

void bi_entry_table::erase(int32_t index) {
    bi_entry* const first = m_entries.get();
    // Destroyed on return, after the gap is closed and the count lowered.
    const bi_entry removed = std::move(first[index]);
    std::move(first + index + 1, first + m_count, first + index);
    --m_count;
}

void bi_entry_table::clear() {
    // Each pass destroys its array at the end of the body. If that made an object insert again,
    // m_entries is set once more and another pass follows.
    while (const std::unique_ptr<bi_entry[]> removed = std::move(m_entries)) {
        m_count = m_capacity = 0;
    }
}

void bi_entry_table::swap(bi_entry_table& other) noexcept {
    m_entries.swap(other.m_entries);
    ruvo::swap_values(m_count, other.m_count);
    ruvo::swap_values(m_capacity, other.m_capacity);
}
