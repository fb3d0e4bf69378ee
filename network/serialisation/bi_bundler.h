#pragma once

#include <cstddef>
#include <cstdint>

#include "network/serialisation/bi_container.h"
#include "network/serialisation/bi_holder.h"

// Typed values under case-sensitive names, in the order of insertion, read only. Every operation fails for a name that
// is null or longer than kMaxKeyLength bytes, and a get fails unless the name has a value of the operation's own type.
// See bi_container.h for the thread rule and the references.
class bi_bundler_read : public bi_container {
public:
    using key_type = const char*;
    static constexpr size_t kMaxKeyLength = 8;

    // The encoding of the whole tree, in a block that the caller releases with free(). False for a tree that is deeper
    // than kBiMaxDepth or does not fit 4 GiB.
    virtual bool serialize(uint8_t*& data, uint32_t& length) const = 0;

    // The reference is null on failure, and where null was stored.
    virtual bool get_t1_object(const char* key, bi_object** object) const = 0;
    virtual bool get_t2_byte(const char* key, uint8_t& value) const = 0;
    virtual bool get_t3_byte(const char* key, uint8_t& value) const = 0;
    virtual bool get_t4_byte(const char* key, uint8_t& value) const = 0;
    virtual bool get_t5_word(const char* key, uint16_t& value) const = 0;
    virtual bool get_t6_word(const char* key, uint16_t& value) const = 0;
    virtual bool get_t7_dword(const char* key, uint32_t& value) const = 0;
    virtual bool get_t8_dword(const char* key, uint32_t& value) const = 0;
    virtual bool get_t9_qword(const char* key, uint64_t& value) const = 0;
    virtual bool get_t10_qword(const char* key, uint64_t& value) const = 0;
    // Point into the bundle until the value is replaced or removed. The string is terminated.
    virtual bool get_t11_string(const char* key, const char*& text, uint32_t& length) const = 0;
    virtual bool get_t12_buffer(const char* key, const uint8_t*& bytes, uint32_t& length) const = 0;
    // The type is 0 on failure.
    virtual bool get_type(const char* key, uint32_t& type) const = 0;
    // A buffer of no bytes leaves the holder alone.
    virtual bool get_t12_buffer_copy(const char* key, tag_bi_buf& holder) const = 0;
    // Describes the entry at `index`. `key` has room for kMaxKeyLength bytes and a terminator.
    virtual bool get_entry(int32_t index, char* key, uint32_t& type, uint32_t& length) const = 0;
    // The reference is null on failure, and where null was stored.
    virtual bool get_t13_bundler(const char* key, bi_bundler_read** bundle) const = 0;
    virtual bool get_t14_array(const char* key, bi_array_read** array) const = 0;
};

// Adds the operations that change a bundle. A set replaces the name's value in its place, and fails when that is of
// another type: remove it first. A remove fails unless the name has a value of the operation's own type.
class bi_bundler : public bi_bundler_read {
public:
    using bi_bundler_read::get_t13_bundler;
    using bi_bundler_read::get_t14_array;

    // Replaces the content with what the bytes encode. On failure the bundle is empty.
    virtual bool deserialize(const void* bytes, uint32_t count) = 0;
    virtual bool get_t13_bundler(const char* key, bi_bundler** bundle) = 0;
    virtual bool get_t14_array(const char* key, bi_array** array) = 0;

    virtual bool set_t1_object(const char* key, bi_object* object) = 0;
    virtual bool set_t2_byte(const char* key, uint8_t value) = 0;
    virtual bool set_t3_byte(const char* key, uint8_t value) = 0;
    virtual bool set_t4_byte(const char* key, uint8_t value) = 0;
    virtual bool set_t5_word(const char* key, uint16_t value) = 0;
    virtual bool set_t6_word(const char* key, uint16_t value) = 0;
    virtual bool set_t7_dword(const char* key, uint32_t value) = 0;
    virtual bool set_t8_dword(const char* key, uint32_t value) = 0;
    virtual bool set_t9_qword(const char* key, uint64_t value) = 0;
    virtual bool set_t10_qword(const char* key, uint64_t value) = 0;
    // Fails for null text; an empty one is a value.
    virtual bool set_t11_string(const char* key, const char* text, uint32_t count) = 0;
    virtual bool set_t12_buffer(const char* key, const void* bytes, uint32_t count) = 0;
    virtual bool set_t12_buffer(const char* key, const tag_bi_buf& holder) = 0;
    virtual bool set_t13_bundler(const char* key, bi_bundler* bundle) = 0;
    virtual bool set_t14_array(const char* key, bi_array* array) = 0;

    // Create an empty container, hand it out, and set it. The caller has the reference even when it could not be set.
    virtual bool new_t14_array(const char* key, bi_array** array) = 0;
    virtual bool new_t13_bundler(const char* key, bi_bundler** bundle) = 0;

    virtual bool remove_t1_object(const char* key) = 0;
    virtual bool remove_t2_byte(const char* key) = 0;
    virtual bool remove_t3_byte(const char* key) = 0;
    virtual bool remove_t4_byte(const char* key) = 0;
    virtual bool remove_t5_word(const char* key) = 0;
    virtual bool remove_t6_word(const char* key) = 0;
    virtual bool remove_t7_dword(const char* key) = 0;
    virtual bool remove_t8_dword(const char* key) = 0;
    virtual bool remove_t9_qword(const char* key) = 0;
    virtual bool remove_t10_qword(const char* key) = 0;
    virtual bool remove_t11_string(const char* key) = 0;
    virtual bool remove_t12_buffer(const char* key) = 0;
    virtual bool remove_t13_bundler(const char* key) = 0;
    virtual bool remove_t14_array(const char* key) = 0;
};

// Creates an empty bundle, whose one reference is the caller's.
bool bi_create_bundler(bi_bundler** bundle);
