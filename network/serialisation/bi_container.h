#pragma once

// What bundles and arrays have in common: bi_bundler.h and bi_array.h declare their interfaces, and
// bi_container_impl.h the one implementation of the operations that both have.
//
// Any number of threads may read a container, as long as none changes it. A failed operation changes nothing. Every
// reference that an operation hands out belongs to the caller, who releases it. A container holds one reference to each
// object in it, so one that holds itself, directly or not, is never freed.

#include "network/serialisation/bi_entry_table.h"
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
