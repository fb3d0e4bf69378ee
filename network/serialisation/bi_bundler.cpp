#include "network/serialisation/bi_bundler.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "network/serialisation/bi_container_impl.h"

namespace {

// The name's bytes, zero-filled, as one number.
std::optional<uint64_t> pack_key(const char* name) {
    if (!name || std::strlen(name) > bi_bundler::kMaxKeyLength) {
        return std::nullopt;
    }
    uint64_t key = 0;
    std::memcpy(&key, name, std::strlen(name));
    return key;
}

class bi_bundler_impl final : public bi_container_impl<bi_bundler, const char*> {
public:
    bool set_t1_object(const char* key, bi_object* object) override { return put_object(key, bi_t1_object, object); }
    bool set_t2_byte(const char* key, uint8_t value) override { return put_scalar(key, bi_t2_byte, value); }
    bool set_t3_byte(const char* key, uint8_t value) override { return put_scalar(key, bi_t3_byte, value); }
    bool set_t4_byte(const char* key, uint8_t value) override { return put_scalar(key, bi_t4_byte, value); }
    bool set_t5_word(const char* key, uint16_t value) override { return put_scalar(key, bi_t5_word, value); }
    bool set_t6_word(const char* key, uint16_t value) override { return put_scalar(key, bi_t6_word, value); }
    bool set_t7_dword(const char* key, uint32_t value) override { return put_scalar(key, bi_t7_dword, value); }
    bool set_t8_dword(const char* key, uint32_t value) override { return put_scalar(key, bi_t8_dword, value); }
    bool set_t9_qword(const char* key, uint64_t value) override { return put_scalar(key, bi_t9_qword, value); }
    bool set_t10_qword(const char* key, uint64_t value) override { return put_scalar(key, bi_t10_qword, value); }
    bool set_t11_string(const char* key, const char* text, uint32_t count) override {
        return text && put_bytes(key, bi_t11_string, text, count);
    }
    bool set_t12_buffer(const char* key, const void* bytes, uint32_t count) override {
        return put_bytes(key, bi_t12_buffer, bytes, count);
    }
    bool set_t12_buffer(const char* key, const tag_bi_buf& holder) override {
        return set_t12_buffer(key, holder.data(), holder.length());
    }
    bool set_t13_bundler(const char* key, bi_bundler* bundle) override {
        return put_object(key, bi_t13_bundler, bundle);
    }
    bool set_t14_array(const char* key, bi_array* array) override { return put_object(key, bi_t14_array, array); }

    bool is_kind_of(const char* name) const override {
        return is_name(name, "bi_bundler") || is_name(name, "bi_bundler_read") || bi_object::is_kind_of(name);
    }

    bool get_entry(int32_t index, char* key, uint32_t& type, uint32_t& length) const override {
        const bi_entry* const entry = m_entries.at(index);
        if (!entry || !key) {
            return false;
        }
        std::memcpy(key, &entry->key, kMaxKeyLength);
        key[kMaxKeyLength] = '\0';
        type = entry->type;
        length = entry->length;
        return true;
    }

private:
    bi_entry_table& entries() override { return m_entries; }
    const bi_entry_table& entries() const override { return m_entries; }
    bi_type container_type() const override { return bi_t13_bundler; }

    int32_t index_of(const char* name) const override {
        const std::optional<uint64_t> key = pack_key(name);
        return key ? static_cast<int32_t>(std::ranges::find(m_entries, *key, &bi_entry::key) - m_entries.begin()) : -1;
    }

    // A decoded bundle can have one name twice. The first counts, here as in the gets, and none may be of another type.
    bool put(const char* name, bi_entry entry) override {
        const std::optional<uint64_t> key = pack_key(name);
        const auto conflicts = [&](const bi_entry& other) { return other.key == key && other.type != entry.type; };
        if (!key || std::ranges::any_of(m_entries, conflicts)) {
            return false;
        }
        entry.key = *key;
        const int32_t index = index_of(name);
        if (index == m_entries.count()) {
            return m_entries.insert(index, std::move(entry));
        }
        m_entries.replace(index, std::move(entry));
        return true;
    }

    bi_entry_table m_entries;
};

}  // namespace

bool bi_create_bundler(bi_bundler** bundle) {
    if (!bundle) {
        return false;
    }
    *bundle = new (std::nothrow) bi_bundler_impl;
    return *bundle != nullptr;
}
