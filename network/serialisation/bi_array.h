#pragma once

#include <cstdint>

#include "network/serialisation/bi_container.h"
#include "network/serialisation/bi_holder.h"

// Typed values by index, read only. Every indexed operation fails for an index that is negative or not below count(),
// and a get fails unless the entry has a value of the operation's own type. See bi_container.h for the thread rule and
// the references.
class bi_array_read : public bi_container {
public:
    using key_type = int32_t;

    virtual uint32_t count() const = 0;
    // The type is 0 on failure.
    virtual bool get_type(int32_t index, uint32_t& type) const = 0;

    // The reference is null on failure, and where null was stored.
    virtual bool get_t1_object(int32_t index, bi_object** object) const = 0;
    virtual bool get_t2_byte(int32_t index, uint8_t& value) const = 0;
    virtual bool get_t3_byte(int32_t index, uint8_t& value) const = 0;
    virtual bool get_t4_byte(int32_t index, uint8_t& value) const = 0;
    virtual bool get_t5_word(int32_t index, uint16_t& value) const = 0;
    virtual bool get_t6_word(int32_t index, uint16_t& value) const = 0;
    virtual bool get_t7_dword(int32_t index, uint32_t& value) const = 0;
    virtual bool get_t8_dword(int32_t index, uint32_t& value) const = 0;
    virtual bool get_t9_qword(int32_t index, uint64_t& value) const = 0;
    virtual bool get_t10_qword(int32_t index, uint64_t& value) const = 0;
    // Point into the array until the value is removed. The string is terminated.
    virtual bool get_t11_string(int32_t index, const char*& text, uint32_t& length) const = 0;
    virtual bool get_t12_buffer(int32_t index, const uint8_t*& bytes, uint32_t& length) const = 0;
    // A buffer of no bytes leaves the holder alone.
    virtual bool get_t12_buffer_copy(int32_t index, tag_bi_buf& holder) const = 0;

    // The encoding of the whole tree, in a block that the caller releases with free(). False for a tree that is deeper
    // than kBiMaxDepth or does not fit 4 GiB.
    virtual bool serialize(uint8_t*& data, uint32_t& length) const = 0;

    // The reference is null on failure, and where null was stored.
    virtual bool get_t13_bundler(int32_t index, bi_bundler_read** bundle) const = 0;
    virtual bool get_t14_array(int32_t index, bi_array_read** array) const = 0;
};

// Adds the operations that change an array. An insert puts the value before `index`, or at the end for kEnd and any
// index beyond the end. It fails for any other negative index, and for an empty string or buffer.
class bi_array : public bi_array_read {
public:
    static constexpr int32_t kEnd = -1;

    using bi_array_read::get_t13_bundler;
    using bi_array_read::get_t14_array;

    // Replaces the content with what the bytes encode. On failure the array is empty.
    virtual bool deserialize(const void* bytes, uint32_t count) = 0;
    virtual bool get_t13_bundler(int32_t index, bi_bundler** bundle) = 0;
    virtual bool get_t14_array(int32_t index, bi_array** array) = 0;

    virtual bool insert_t1_object(int32_t index, bi_object* object) = 0;
    virtual bool insert_t2_byte(int32_t index, uint8_t value) = 0;
    virtual bool insert_t3_byte(int32_t index, uint8_t value) = 0;
    virtual bool insert_t4_byte(int32_t index, uint8_t value) = 0;
    virtual bool insert_t5_word(int32_t index, uint16_t value) = 0;
    virtual bool insert_t6_word(int32_t index, uint16_t value) = 0;
    virtual bool insert_t7_dword(int32_t index, uint32_t value) = 0;
    virtual bool insert_t8_dword(int32_t index, uint32_t value) = 0;
    virtual bool insert_t9_qword(int32_t index, uint64_t value) = 0;
    virtual bool insert_t10_qword(int32_t index, uint64_t value) = 0;
    virtual bool insert_t11_string(int32_t index, const char* text, uint32_t count) = 0;
    virtual bool insert_t12_buffer(int32_t index, const void* bytes, uint32_t count) = 0;
    virtual bool insert_t13_bundler(int32_t index, bi_bundler* bundle) = 0;
    virtual bool insert_t14_array(int32_t index, bi_array* array) = 0;

    // Create an empty container, hand it out, and insert it. The caller has the reference even when it could not be
    // inserted.
    virtual bool new_t13_bundler(int32_t index, bi_bundler** bundle) = 0;
    virtual bool new_t14_array(int32_t index, bi_array** array) = 0;

    virtual bool remove_t1_object(int32_t index) = 0;
    virtual bool remove_t2_byte(int32_t index) = 0;
    virtual bool remove_t3_byte(int32_t index) = 0;
    virtual bool remove_t4_byte(int32_t index) = 0;
    virtual bool remove_t5_word(int32_t index) = 0;
    virtual bool remove_t6_word(int32_t index) = 0;
    virtual bool remove_t7_dword(int32_t index) = 0;
    virtual bool remove_t8_dword(int32_t index) = 0;
    virtual bool remove_t9_qword(int32_t index) = 0;
    virtual bool remove_t10_qword(int32_t index) = 0;
    virtual bool remove_t11_string(int32_t index) = 0;
    virtual bool remove_t12_buffer(int32_t index) = 0;
    virtual bool remove_t13_bundler(int32_t index) = 0;
    virtual bool remove_t14_array(int32_t index) = 0;
};

// Creates an empty array, whose one reference is the caller's.
bool bi_create_array(bi_array** array);
