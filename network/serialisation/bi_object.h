#pragma once

#include <cstdint>
#include <cstring>

#include "xplatform/common/ref_count.h"

// The type code that every value of a bundle or an array carries, in memory and in the encoding. Codes of one width are
// distinct all the same: a value is read back only through the operation of its own code.
enum bi_type : uint32_t {
    bi_t1_object = 1,
    bi_t2_byte = 2,
    bi_t3_byte = 3,
    bi_t4_byte = 4,
    bi_t5_word = 5,
    bi_t6_word = 6,
    bi_t7_dword = 7,
    bi_t8_dword = 8,
    bi_t9_qword = 9,
    bi_t10_qword = 10,
    bi_t11_string = 11,
    bi_t12_buffer = 12,
    bi_t13_bundler = 13,
    bi_t14_array = 14,
};

// The base of whatever a bundle or an array can refer to. Any thread may add and release references.
class bi_object : public CRefCountSafe {
public:
    // While the thread frees a tree of containers, the destructor of an object in it runs with a free list of its own,
    // so that the containers which it makes and lets go are freed at once instead of with the rest of the tree. Only a
    // few such destructors nest: deeper down they share the list above them, so the stack stays bounded.
    bool Release() override;

    // Whether `name` is the name of one of the object's interfaces.
    virtual bool is_kind_of(const char* name) const { return is_name(name, "bi_object"); }
    virtual bool query_flag() const { return false; }

protected:
    static bool is_name(const char* name, const char* wanted) { return name && std::strcmp(name, wanted) == 0; }
};
