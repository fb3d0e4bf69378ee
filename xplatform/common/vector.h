#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace ruvo {

// A growable array. One thread at a time. Growth invalidates iterators and references.
template <typename T>
class vector {
public:
    template <typename Element>
    class basic_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Element*;
        using reference = Element&;

        explicit basic_iterator(Element* element = nullptr) : m_element(element) {}

        Element& operator*() const { return *m_element; }
        Element* operator->() const { return m_element; }
        bool operator==(const basic_iterator&) const = default;

        // A null iterator stays null.
        basic_iterator& operator++() {
            m_element = m_element ? m_element + 1 : nullptr;
            return *this;
        }

        basic_iterator operator++(int) { return std::exchange(*this, std::next(*this)); }

    private:
        Element* m_element;
    };

    using iterator = basic_iterator<T>;
    using const_iterator = basic_iterator<const T>;

    vector() = default;
    vector(const vector&) = delete;
    vector& operator=(const vector&) = delete;
    ~vector() { destroy_block(); }

    uint32_t size() const { return m_count; }
    uint32_t capacity() const { return m_capacity; }
    bool empty() const { return m_count == 0; }

    // Not range-checked.
    T& operator[](uint32_t index) { return m_data[index]; }
    const T& operator[](uint32_t index) const { return m_data[index]; }

    // Both are null while the vector is empty.
    iterator begin() { return iterator(position(0)); }
    iterator end() { return iterator(position(m_count)); }
    const_iterator begin() const { return const_iterator(position(0)); }
    const_iterator end() const { return const_iterator(position(m_count)); }

    // 0, or -1 and no change when there is no memory. The value is taken by copy because it may be an own element.
    int push_back(T value) {
        if (m_count == UINT32_MAX || reserve(m_count + 1) != 0) {
            return -1;
        }
        std::construct_at(m_data + m_count, std::move(value));
        ++m_count;
        return 0;
    }

    // 0, or -1 and no change when there is no memory.
    int reserve(uint32_t count) {
        if (count <= m_capacity) {
            return 0;
        }
        const uint64_t next = m_capacity == 0 ? kFirstCapacity : uint64_t{2} * m_capacity;
        const auto capacity = static_cast<uint32_t>(std::clamp<uint64_t>(next, count, UINT32_MAX));
        T* const block = static_cast<T*>(::operator new(capacity * sizeof(T), std::nothrow));
        if (!block) {
            return -1;
        }
        std::uninitialized_move_n(m_data, m_count, block);
        destroy_block();
        m_data = block;
        m_capacity = capacity;
        return 0;
    }

private:
    static constexpr size_t kFirstBlockBytes = 128;
    static constexpr uint64_t kFirstCapacity = kFirstBlockBytes / sizeof(T);

    T* position(uint32_t index) const { return empty() ? nullptr : m_data + index; }

    void destroy_block() {
        std::destroy_n(m_data, m_count);
        ::operator delete(m_data);
    }

    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    T* m_data = nullptr;
};

}  // namespace ruvo
