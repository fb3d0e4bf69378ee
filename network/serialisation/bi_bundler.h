#pragma once

#include <cstdint>

#include "network/serialisation/bi_container.h"

// Typed values under case-sensitive names, in the order of insertion. Every operation fails for a name that is null or
// longer than kMaxKeyLength bytes. See bi_container.h for the gets, the removes and the thread rule.
class bi_bundler_read : public bi_container_reader<const char*> {
public:
    static constexpr size_t kMaxKeyLength = 8;

    // Describes the entry at `index`. `key` has room for kMaxKeyLength bytes and a terminator.
    virtual bool get_entry(int32_t index, char* key, uint32_t& type, uint32_t& length) const = 0;
};

// A set replaces the name's value in its place, and fails when that is of another type: remove it first.
class bi_bundler : public bi_container_writer<bi_bundler_read> {
public:
    bool set_t1_object(const char* key, bi_object* object) { return put_object(key, bi_t1_object, object); }
    bool set_t2_byte(const char* key, uint8_t value) { return put_scalar(key, bi_t2_byte, value); }
    bool set_t3_byte(const char* key, uint8_t value) { return put_scalar(key, bi_t3_byte, value); }
    bool set_t4_byte(const char* key, uint8_t value) { return put_scalar(key, bi_t4_byte, value); }
    bool set_t5_word(const char* key, uint16_t value) { return put_scalar(key, bi_t5_word, value); }
    bool set_t6_word(const char* key, uint16_t value) { return put_scalar(key, bi_t6_word, value); }
    bool set_t7_dword(const char* key, uint32_t value) { return put_scalar(key, bi_t7_dword, value); }
    bool set_t8_dword(const char* key, uint32_t value) { return put_scalar(key, bi_t8_dword, value); }
    bool set_t9_qword(const char* key, uint64_t value) { return put_scalar(key, bi_t9_qword, value); }
    bool set_t10_qword(const char* key, uint64_t value) { return put_scalar(key, bi_t10_qword, value); }
    bool set_t11_string(const char* key, const char* text, uint32_t count) {
        return text && put_bytes(key, bi_t11_string, text, count);
    }
    bool set_t12_buffer(const char* key, const void* bytes, uint32_t count) {
        return put_bytes(key, bi_t12_buffer, bytes, count);
    }
    bool set_t12_buffer(const char* key, const tag_bi_buf& holder) {
        return set_t12_buffer(key, holder.data(), holder.length());
    }
    bool set_t13_bundler(const char* key, bi_bundler* bundle) { return put_bundler(key, bundle); }
    bool set_t14_array(const char* key, bi_array* array) { return put_array(key, array); }
};

// Creates an empty bundle, whose one reference is the caller's.
bool bi_create_bundler(bi_bundler** bundle);
