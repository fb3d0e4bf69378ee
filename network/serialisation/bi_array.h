#pragma once

#include <cstdint>

#include "network/serialisation/bi_container.h"

// Typed values by index. See bi_container.h for the gets, the removes and the thread rule.
class bi_array_read : public bi_container_reader<int32_t> {
public:
    virtual uint32_t count() const = 0;
};

// An insert puts the value before `index`, or at the end for kEnd and any index beyond the end. It fails for any other
// negative index, and for an empty string or buffer.
class bi_array : public bi_container_writer<bi_array_read> {
public:
    static constexpr int32_t kEnd = -1;

    bool insert_t1_object(int32_t index, bi_object* object) { return put_object(index, bi_t1_object, object); }
    bool insert_t2_byte(int32_t index, uint8_t value) { return put_scalar(index, bi_t2_byte, value); }
    bool insert_t3_byte(int32_t index, uint8_t value) { return put_scalar(index, bi_t3_byte, value); }
    bool insert_t4_byte(int32_t index, uint8_t value) { return put_scalar(index, bi_t4_byte, value); }
    bool insert_t5_word(int32_t index, uint16_t value) { return put_scalar(index, bi_t5_word, value); }
    bool insert_t6_word(int32_t index, uint16_t value) { return put_scalar(index, bi_t6_word, value); }
    bool insert_t7_dword(int32_t index, uint32_t value) { return put_scalar(index, bi_t7_dword, value); }
    bool insert_t8_dword(int32_t index, uint32_t value) { return put_scalar(index, bi_t8_dword, value); }
    bool insert_t9_qword(int32_t index, uint64_t value) { return put_scalar(index, bi_t9_qword, value); }
    bool insert_t10_qword(int32_t index, uint64_t value) { return put_scalar(index, bi_t10_qword, value); }
    bool insert_t11_string(int32_t index, const char* text, uint32_t count) {
        return put_bytes(index, bi_t11_string, text, count);
    }
    bool insert_t12_buffer(int32_t index, const void* bytes, uint32_t count) {
        return put_bytes(index, bi_t12_buffer, bytes, count);
    }
    bool insert_t13_bundler(int32_t index, bi_bundler* bundle) { return put_bundler(index, bundle); }
    bool insert_t14_array(int32_t index, bi_array* array) { return put_array(index, array); }
};

// Creates an empty array, whose one reference is the caller's.
bool bi_create_array(bi_array** array);
