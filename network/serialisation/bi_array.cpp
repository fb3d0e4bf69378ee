#include "network/serialisation/bi_array.h"

#include <algorithm>
#include <new>

#include "network/serialisation/bi_container_impl.h"

namespace {

class bi_array_impl final : public bi_container_impl<bi_array, int32_t> {
public:
    bool insert_t1_object(int32_t index, bi_object* object) override { return put_object(index, bi_t1_object, object); }
    bool insert_t2_byte(int32_t index, uint8_t value) override { return put_scalar(index, bi_t2_byte, value); }
    bool insert_t3_byte(int32_t index, uint8_t value) override { return put_scalar(index, bi_t3_byte, value); }
    bool insert_t4_byte(int32_t index, uint8_t value) override { return put_scalar(index, bi_t4_byte, value); }
    bool insert_t5_word(int32_t index, uint16_t value) override { return put_scalar(index, bi_t5_word, value); }
    bool insert_t6_word(int32_t index, uint16_t value) override { return put_scalar(index, bi_t6_word, value); }
    bool insert_t7_dword(int32_t index, uint32_t value) override { return put_scalar(index, bi_t7_dword, value); }
    bool insert_t8_dword(int32_t index, uint32_t value) override { return put_scalar(index, bi_t8_dword, value); }
    bool insert_t9_qword(int32_t index, uint64_t value) override { return put_scalar(index, bi_t9_qword, value); }
    bool insert_t10_qword(int32_t index, uint64_t value) override { return put_scalar(index, bi_t10_qword, value); }
    bool insert_t11_string(int32_t index, const char* text, uint32_t count) override {
        return put_bytes(index, bi_t11_string, text, count);
    }
    bool insert_t12_buffer(int32_t index, const void* bytes, uint32_t count) override {
        return put_bytes(index, bi_t12_buffer, bytes, count);
    }
    bool insert_t13_bundler(int32_t index, bi_bundler* bundle) override {
        return put_object(index, bi_t13_bundler, bundle);
    }
    bool insert_t14_array(int32_t index, bi_array* array) override { return put_object(index, bi_t14_array, array); }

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
