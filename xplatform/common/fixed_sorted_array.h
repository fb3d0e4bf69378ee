#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace ruvo {

// Up to N plain entries, stored inline and sorted by the field `KeyField` in the order `Less`. One thread at a time.
// It never allocates, and a static one is usable before any initialiser has run.
//
// "Absent" and "full" are reported as end(). Insertion and erasure move entries and the end, so ask for end() only
// after such a call has returned, never in the same expression.
template <typename T, uint32_t N, auto KeyField = &T::key, typename Less = std::less<>>
class fixed_sorted_array {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    using key_type = std::remove_cvref_t<decltype(std::declval<T>().*KeyField)>;

    static constexpr uint32_t capacity() { return N; }
    uint32_t size() const { return m_count; }
    void clear() { m_count = 0; }

    T* begin() { return m_entries; }
    T* end() { return m_entries + m_count; }
    const T* begin() const { return m_entries; }
    const T* end() const { return m_entries + m_count; }

    // The index of the key's entry, or the index at which it belongs.
    uint32_t search(key_type key, bool& found) const {
        const T* const slot =
            std::partition_point(begin(), end(), [key](const T& entry) { return Less()(entry.*KeyField, key); });
        found = slot != end() && !Less()(key, slot->*KeyField);
        return static_cast<uint32_t>(slot - begin());
    }

    T* find(key_type key) { return begin() + index_or_size(key); }
    const T* find(key_type key) const { return begin() + index_or_size(key); }

    // The key's entry, new if need be. The caller fills every other field of a new one.
    T* insert(key_type key) { return make_slot(key).first; }

    // As insert, but a new entry is a copy of `entry`. A present one is not overwritten.
    T* insert_entry(T entry) {
        const auto [slot, added] = make_slot(entry.*KeyField);
        if (added) {
            *slot = entry;
        }
        return slot;
    }

    // Returns the slot that the entry had, which now holds its successor or is the end.
    T* erase(key_type key) {
        T* const slot = find(key);
        if (slot != end()) {
            std::copy(slot + 1, end(), slot);
            --m_count;
        }
        return slot;
    }

private:
    uint32_t index_or_size(key_type key) const {
        bool found = false;
        const uint32_t index = search(key, found);
        return found ? index : m_count;
    }

    std::pair<T*, bool> make_slot(key_type key) {
        bool found = false;
        T* const slot = begin() + search(key, found);
        if (found || m_count == N) {
            return {found ? slot : end(), false};
        }
        std::copy_backward(slot, end(), end() + 1);
        ++m_count;
        slot->*KeyField = key;
        return {slot, true};
    }

    T m_entries[N]{};
    uint32_t m_count = 0;
};

}  // namespace ruvo
