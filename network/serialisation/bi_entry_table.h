#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "network/serialisation/bi_object.h"
#include "xplatform/common/ref_ptr.h"
#include "xplatform/common/runtime_heap.h"

// One value of a bundle or an array: either bytes or a reference, by its type.
struct bi_entry {
    // The length of every reference, null or not.
    static constexpr uint32_t kReferenceLength = 8;

    static bi_entry of_object(uint32_t type, bi_object* object);
    // Null bytes give zeros to be filled in. Nothing when there is no memory.
    static std::optional<bi_entry> of_bytes(uint32_t type, const void* bytes, uint32_t length);

    uint64_t key = 0;  // unused in an array
    uint32_t type = 0;
    uint32_t length = 0;
    ruvo::heap_ptr<uint8_t> bytes;  // followed by a zero byte, and never moved while the entry lives
    ruvo::ref_ptr<bi_object> object;
};

// The entries of a bundle or an array, in order. An entry is destroyed only after it has left the table, because the
// object that it releases may change the table.
class bi_entry_table {
public:
    bi_entry_table() = default;
    ~bi_entry_table() { clear(); }

    int32_t count() const { return m_count; }
    const bi_entry* begin() const { return m_entries.get(); }
    const bi_entry* end() const { return begin() + m_count; }
    // Null for an index out of range.
    const bi_entry* at(int32_t index) const { return index >= 0 && index < m_count ? begin() + index : nullptr; }

    // False, and no change, when there is no memory. The index is 0 to count().
    bool reserve(int32_t capacity);
    bool insert(int32_t index, bi_entry entry);

    // The index is that of an entry.
    void replace(int32_t index, bi_entry entry);
    void erase(int32_t index);

    // Also removes what the released objects add meanwhile.
    void clear();
    void swap(bi_entry_table& other) noexcept;

private:
    std::unique_ptr<bi_entry[]> m_entries;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};
