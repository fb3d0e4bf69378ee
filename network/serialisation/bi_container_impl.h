#pragma once

// The operations that bundles and arrays share, implemented once for either interface. `Key` is a name or an index;
// the container decides how a key finds its entry and where a new entry goes.

#include <cstdint>

#include "network/serialisation/bi_array.h"
#include "network/serialisation/bi_bundler.h"

template <typename Interface, typename Key>
class bi_container_impl : public Interface {
public:
    bool serialize(uint8_t*& data, uint32_t& length) const override;
    bool get_type(Key key, uint32_t& type) const override;

    bool get_t1_object(Key key, bi_object** object) const override;
    bool get_t2_byte(Key key, uint8_t& value) const override { return get_scalar(key, bi_t2_byte, value); }
    bool get_t3_byte(Key key, uint8_t& value) const override { return get_scalar(key, bi_t3_byte, value); }
    bool get_t4_byte(Key key, uint8_t& value) const override { return get_scalar(key, bi_t4_byte, value); }
    bool get_t5_word(Key key, uint16_t& value) const override { return get_scalar(key, bi_t5_word, value); }
    bool get_t6_word(Key key, uint16_t& value) const override { return get_scalar(key, bi_t6_word, value); }
    bool get_t7_dword(Key key, uint32_t& value) const override { return get_scalar(key, bi_t7_dword, value); }
    bool get_t8_dword(Key key, uint32_t& value) const override { return get_scalar(key, bi_t8_dword, value); }
    bool get_t9_qword(Key key, uint64_t& value) const override { return get_scalar(key, bi_t9_qword, value); }
    bool get_t10_qword(Key key, uint64_t& value) const override { return get_scalar(key, bi_t10_qword, value); }
    bool get_t11_string(Key key, const char*& text, uint32_t& length) const override;
    bool get_t12_buffer(Key key, const uint8_t*& bytes, uint32_t& length) const override;
    bool get_t12_buffer_copy(Key key, tag_bi_buf& holder) const override;
    bool get_t13_bundler(Key key, bi_bundler_read** bundle) const override;
    bool get_t14_array(Key key, bi_array_read** array) const override;

    bool deserialize(const void* bytes, uint32_t count) override;
    bool get_t13_bundler(Key key, bi_bundler** bundle) override;
    bool get_t14_array(Key key, bi_array** array) override;
    bool new_t13_bundler(Key key, bi_bundler** bundle) override;
    bool new_t14_array(Key key, bi_array** array) override;

    bool remove_t1_object(Key key) override { return remove(key, bi_t1_object); }
    bool remove_t2_byte(Key key) override { return remove(key, bi_t2_byte); }
    bool remove_t3_byte(Key key) override { return remove(key, bi_t3_byte); }
    bool remove_t4_byte(Key key) override { return remove(key, bi_t4_byte); }
    bool remove_t5_word(Key key) override { return remove(key, bi_t5_word); }
    bool remove_t6_word(Key key) override { return remove(key, bi_t6_word); }
    bool remove_t7_dword(Key key) override { return remove(key, bi_t7_dword); }
    bool remove_t8_dword(Key key) override { return remove(key, bi_t8_dword); }
    bool remove_t9_qword(Key key) override { return remove(key, bi_t9_qword); }
    bool remove_t10_qword(Key key) override { return remove(key, bi_t10_qword); }
    bool remove_t11_string(Key key) override { return remove(key, bi_t11_string); }
    bool remove_t12_buffer(Key key) override { return remove(key, bi_t12_buffer); }
    bool remove_t13_bundler(Key key) override { return remove(key, bi_t13_bundler); }
    bool remove_t14_array(Key key) override { return remove(key, bi_t14_array); }

protected:
    // The position of the key's entry; any index out of range when there is none.
    virtual int32_t index_of(Key key) const = 0;
    // Stores the entry by the container's own rules.
    virtual bool put(Key key, bi_entry entry) = 0;

    bool put_bytes(Key key, bi_type type, const void* bytes, uint32_t count);
    bool put_object(Key key, bi_type type, bi_object* object) { return put(key, bi_entry::of_object(type, object)); }

    template <typename Scalar>
    bool put_scalar(Key key, bi_type type, Scalar value) {
        return put_bytes(key, type, &value, sizeof(value));
    }

private:
    // A get fails unless the key has a value of the operation's own type.
    const bi_entry* find(Key key, bi_type type) const;

    template <typename Object>
    bool get_object(Key key, bi_type type, Object** object) const;

    template <typename Scalar>
    bool get_scalar(Key key, bi_type type, Scalar& value) const {
        return get_bytes(key, type, &value, sizeof(value));
    }
    bool get_bytes(Key key, bi_type type, void* value, uint32_t width) const;

    // A remove fails unless the key has a value of the operation's own type.
    bool remove(Key key, bi_type type);
};
