#pragma once

// What bundles and arrays have in common. They differ in how a value is found: `Key` is a name or an index.
//
// Any number of threads may read a container, as long as none changes it. A failed operation changes nothing. Every
// reference that an operation hands out belongs to the caller, who releases it. A container holds one reference to each
// object in it, so one that holds itself, directly or not, is never freed.

#include <cstdint>

#include "network/serialisation/bi_entry_table.h"
#include "network/serialisation/bi_holder.h"
#include "network/serialisation/bi_object.h"

class bi_array;
class bi_array_read;
class bi_bundler;
class bi_bundler_read;

class bi_container : public bi_object {
public:
    // The last release frees the container, and after it each container that only it kept, one after the other rather
    // than inside one another, so that a tree of any depth is freed on a stack of constant depth.
    bool Release() override;

protected:
    friend class bi_codec;

    virtual bi_entry_table& entries() = 0;
    virtual const bi_entry_table& entries() const = 0;
    // bi_t13_bundler or bi_t14_array.
    virtual bi_type container_type() const = 0;

private:
    // The next of the containers that wait for the thread's outermost release to free them.
    bi_container* m_next_to_free = nullptr;
};

// A get fails unless the key has a value of the operation's own type.
template <typename Key>
class bi_container_reader : public bi_container {
public:
    using key_type = Key;

    // The encoding of the whole tree, in a block that the caller releases with free(). False for a tree that is deeper
    // than kBiMaxDepth or does not fit 4 GiB.
    bool serialize(uint8_t*& data, uint32_t& length) const;

    // The type is 0 on failure.
    bool get_type(Key key, uint32_t& type) const;

    bool get_t2_byte(Key key, uint8_t& value) const { return get_scalar(key, bi_t2_byte, &value, sizeof(value)); }
    bool get_t3_byte(Key key, uint8_t& value) const { return get_scalar(key, bi_t3_byte, &value, sizeof(value)); }
    bool get_t4_byte(Key key, uint8_t& value) const { return get_scalar(key, bi_t4_byte, &value, sizeof(value)); }
    bool get_t5_word(Key key, uint16_t& value) const { return get_scalar(key, bi_t5_word, &value, sizeof(value)); }
    bool get_t6_word(Key key, uint16_t& value) const { return get_scalar(key, bi_t6_word, &value, sizeof(value)); }
    bool get_t7_dword(Key key, uint32_t& value) const { return get_scalar(key, bi_t7_dword, &value, sizeof(value)); }
    bool get_t8_dword(Key key, uint32_t& value) const { return get_scalar(key, bi_t8_dword, &value, sizeof(value)); }
    bool get_t9_qword(Key key, uint64_t& value) const { return get_scalar(key, bi_t9_qword, &value, sizeof(value)); }
    bool get_t10_qword(Key key, uint64_t& value) const { return get_scalar(key, bi_t10_qword, &value, sizeof(value)); }

    // Point into the container until the value is replaced or removed. The string is terminated.
    bool get_t11_string(Key key, const char*& text, uint32_t& length) const;
    bool get_t12_buffer(Key key, const uint8_t*& bytes, uint32_t& length) const;
    // A buffer of no bytes leaves the holder alone.
    bool get_t12_buffer_copy(Key key, tag_bi_buf& holder) const;

    // The reference is null on failure, and where null was stored.
    bool get_t1_object(Key key, bi_object** object) const;
    bool get_t13_bundler(Key key, bi_bundler_read** bundle) const;
    bool get_t14_array(Key key, bi_array_read** array) const;

protected:
    // The position of the key's entry; any index out of range when there is none.
    virtual int32_t index_of(Key key) const = 0;

    const bi_entry* find(Key key, bi_type type) const;

    template <typename Object>
    bool get_object(Key key, bi_type type, Object** object) const;

private:
    bool get_scalar(Key key, bi_type type, void* value, uint32_t width) const;
};

// Adds the operations that change a container to its read interface.
template <typename Reader>
class bi_container_writer : public Reader {
public:
    using Key = typename Reader::key_type;

    // Replaces the content with what the bytes encode. On failure the container is empty.
    bool deserialize(const void* bytes, uint32_t count);

    using Reader::get_t13_bundler;
    using Reader::get_t14_array;
    bool get_t13_bundler(Key key, bi_bundler** bundle);
    bool get_t14_array(Key key, bi_array** array);

    // Create an empty container, hand it out, and store it as the bundle's set or the array's insert does. The caller
    // has the reference even when it could not be stored.
    bool new_t13_bundler(Key key, bi_bundler** bundle);
    bool new_t14_array(Key key, bi_array** array);

    // A remove fails unless the key has a value of the operation's own type.
    bool remove_t1_object(Key key) { return remove(key, bi_t1_object); }
    bool remove_t2_byte(Key key) { return remove(key, bi_t2_byte); }
    bool remove_t3_byte(Key key) { return remove(key, bi_t3_byte); }
    bool remove_t4_byte(Key key) { return remove(key, bi_t4_byte); }
    bool remove_t5_word(Key key) { return remove(key, bi_t5_word); }
    bool remove_t6_word(Key key) { return remove(key, bi_t6_word); }
    bool remove_t7_dword(Key key) { return remove(key, bi_t7_dword); }
    bool remove_t8_dword(Key key) { return remove(key, bi_t8_dword); }
    bool remove_t9_qword(Key key) { return remove(key, bi_t9_qword); }
    bool remove_t10_qword(Key key) { return remove(key, bi_t10_qword); }
    bool remove_t11_string(Key key) { return remove(key, bi_t11_string); }
    bool remove_t12_buffer(Key key) { return remove(key, bi_t12_buffer); }
    bool remove_t13_bundler(Key key) { return remove(key, bi_t13_bundler); }
    bool remove_t14_array(Key key) { return remove(key, bi_t14_array); }

protected:
    // Stores the entry by the container's own rules.
    virtual bool put(Key key, bi_entry entry) = 0;

    bool put_bytes(Key key, bi_type type, const void* bytes, uint32_t count);
    bool put_object(Key key, bi_type type, bi_object* object) { return put(key, bi_entry::of_object(type, object)); }
    bool put_bundler(Key key, bi_bundler* bundle);
    bool put_array(Key key, bi_array* array);

    template <typename Scalar>
    bool put_scalar(Key key, bi_type type, Scalar value) {
        return put_bytes(key, type, &value, sizeof(value));
    }

private:
    bool remove(Key key, bi_type type);
};
