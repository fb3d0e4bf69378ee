#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>

namespace ruvo {

// A doubly linked list whose nodes can leave it and join another without being copied. One thread at a time.
//
// An iterator stays valid until its node leaves the list. A value is destroyed only after it has left, so its
// destructor may use the list.
template <typename T>
class list {
public:
    struct node {
        explicit node(T initial) : value(std::move(initial)) {}

        node* next = nullptr;
        node* prev = nullptr;
        T value;
    };

    template <typename Value>
    class basic_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;

        basic_iterator() = default;

        Value& operator*() const { return m_node->value; }
        Value* operator->() const { return &m_node->value; }

        basic_iterator& operator++() {
            m_node = m_node->next;
            return *this;
        }

        basic_iterator operator++(int) { return std::exchange(*this, std::next(*this)); }

        // The ends of different lists differ.
        bool operator==(const basic_iterator& other) const {
            return m_node == other.m_node && (m_node || m_list == other.m_list);
        }

    private:
        friend class list;
        basic_iterator(node* position, const list* owner) : m_node(position), m_list(owner) {}

        node* m_node = nullptr;
        const list* m_list = nullptr;
    };

    using iterator = basic_iterator<T>;
    using const_iterator = basic_iterator<const T>;

    list() = default;
    list(const list&) = delete;
    list& operator=(const list&) = delete;
    ~list() { clear(); }

    bool empty() const { return m_count == 0; }
    uint32_t size() const { return m_count; }

    iterator begin() { return {m_head, this}; }
    iterator end() { return {nullptr, this}; }
    const_iterator begin() const { return {m_head, this}; }
    const_iterator end() const { return {nullptr, this}; }

    // Insert before `position` and return the new element.
    iterator insert(iterator position, T value) {
        return insert_node(position, std::make_unique<node>(std::move(value)));
    }

    iterator insert_node(iterator position, std::unique_ptr<node> owned) {
        node* const added = owned.release();
        added->next = position.m_node;
        added->prev = std::exchange(link_before(added->next), added);
        link_after(added->prev) = added;
        ++m_count;
        return {added, this};
    }

    void push_back_node(std::unique_ptr<node> owned) { insert_node(end(), std::move(owned)); }

    // Takes the node out and hands it to the caller; null for the end.
    std::unique_ptr<node> unlink(iterator position) {
        std::unique_ptr<node> removed(position.m_node);
        if (removed) {
            link_after(removed->prev) = removed->next;
            link_before(removed->next) = removed->prev;
            --m_count;
        }
        return removed;
    }

    // Returns the element that followed.
    iterator erase(iterator position) {
        const std::unique_ptr<node> removed = unlink(position);
        return {removed ? removed->next : nullptr, this};
    }

    void pop_front() { erase(begin()); }

    void clear() {
        while (!empty()) {
            pop_front();
        }
    }

private:
    // Null stands for the place beyond either end.
    node*& link_after(node* position) { return position ? position->next : m_head; }
    node*& link_before(node* position) { return position ? position->prev : m_tail; }

    uint32_t m_count = 0;
    node* m_head = nullptr;
    node* m_tail = nullptr;
};

}  // namespace ruvo
