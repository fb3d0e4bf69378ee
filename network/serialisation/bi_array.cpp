#include "network/serialisation/bi_array.h"

#include <algorithm>
#include <new>

namespace {

class bi_array_impl final : public bi_array {
public:
    bool is_kind_of(const char* name) const override {
        return is_name(name, "bi_array") || is_name(name, "bi_array_read") || bi_object::is_kind_of(name);
    }

    uint32_t count() const override { return m_entries.count(); }

private:
    bi_entry_table& entries() override { return m_entries; }
    const bi_entry_table& entries() const override { return m_entries; }
    bi_type container_type() const override { return bi_t14_array; }
    int32_t index_of(int32_t index) const override { return index; }

    bool put(int32_t index, bi_entry entry) override {
        if (index < kEnd || entry.length == 0) {
            return false;
        }
        const int32_t end = m_entries.count();
        return m_entries.insert(index == kEnd ? end : std::min(index, end), std::move(entry));
    }

    bi_entry_table m_entries;
};

}  // namespace

bool bi_create_array(bi_array** array) {
    if (!array) {
        return false;
    }
    *array = new (std::nothrow) bi_array_impl;
    return *array != nullptr;
}
