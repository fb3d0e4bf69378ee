#pragma once

#include <utility>

#include "xplatform/common/swap_values.h"

namespace ruvo {

// Holds one reference to an object derived from CRefCount, or nothing. One thread at a time.
//
// The holder has its new value by the time the old object is released, whose destructor may therefore look at it.
template <typename T>
class ref_ptr {
public:
    ref_ptr() = default;

    // Adds a reference of its own.
    explicit ref_ptr(T* object) : m_object(object) {
        if (m_object) {
            m_object->AddRef();
        }
    }

    // Takes over the caller's reference, such as the one that an object is born with.
    [[nodiscard]] static ref_ptr adopt(T* object) {
        ref_ptr holder;
        holder.m_object = object;
        return holder;
    }

    ref_ptr(const ref_ptr& other) : ref_ptr(other.m_object) {}
    ref_ptr(ref_ptr&& other) noexcept : m_object(other.detach()) {}
    ~ref_ptr() { reset(); }

    ref_ptr& operator=(ref_ptr other) noexcept {
        swap_values(m_object, other.m_object);
        return *this;
    }

    ref_ptr& operator=(T* object) { return *this = ref_ptr(object); }

    void reset() {
        if (T* object = detach()) {
            object->Release();
        }
    }

    // Hands the reference to the caller.
    [[nodiscard]] T* detach() { return std::exchange(m_object, nullptr); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

}  // namespace ruvo
