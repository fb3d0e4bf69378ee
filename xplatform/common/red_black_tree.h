#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

#include "xplatform/common/tree_node.h"

namespace ruvo {

// The tree behind map and set: one node for each key, ordered by the key's operator<. One thread at a time.
//
// Insertion rebalances and erasure does not, so lookups are logarithmic only in a tree that has had no erasure. An
// iterator stays valid until its own entry is erased. An entry is destroyed only after it has left the tree, so its
// destructor may use the tree.
template <typename Node>
class red_black_tree {
public:
    using node = Node;
    using key_type = std::remove_const_t<decltype(Node::key)>;

    // Points at the node, whose `key` (and, in a map, `value`) are the entry.
    template <typename Entry>
    class basic_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Node;
        using difference_type = std::ptrdiff_t;
        using pointer = Entry*;
        using reference = Entry&;

        basic_iterator() = default;

        Entry& operator*() const { return *m_node; }
        Entry* operator->() const { return m_node; }
        bool operator==(const basic_iterator& other) const { return m_node == other.m_node; }

        basic_iterator& operator++() {
            m_node = m_node ? m_node->successor() : nullptr;
            return *this;
        }

        // From the end to the largest entry, and from the smallest to the end.
        basic_iterator& operator--() {
            m_node = m_node ? m_node->predecessor() : m_tree->outermost_node(true);
            return *this;
        }

        basic_iterator operator++(int) { return std::exchange(*this, std::next(*this)); }
        basic_iterator operator--(int) { return std::exchange(*this, std::prev(*this)); }

    private:
        friend class red_black_tree;
        basic_iterator(const red_black_tree* tree, Node* position) : m_tree(tree), m_node(position) {}

        const red_black_tree* m_tree = nullptr;
        Node* m_node = nullptr;
    };

    using iterator = basic_iterator<Node>;
    using const_iterator = basic_iterator<const Node>;

    red_black_tree() = default;
    red_black_tree(const red_black_tree& other) : red_black_tree() { *this = other; }
    ~red_black_tree() { clear(); }

    red_black_tree& operator=(const red_black_tree& other) {
        if (this != &other) {
            clear();
            for (const Node& entry : other) {
                insert_balanced(entry.clone());
            }
        }
        return *this;
    }

    uint32_t size() const { return m_count; }
    bool empty() const { return !m_root; }

    iterator begin() { return first_or_last(false); }
    iterator end() { return {this, nullptr}; }
    const_iterator begin() const { return {this, outermost_node(false)}; }
    const_iterator end() const { return {this, nullptr}; }
    iterator first_or_last(bool last) { return {this, outermost_node(last)}; }

    iterator find(const key_type& key) { return {this, search(key)}; }
    const_iterator find(const key_type& key) const { return {this, search(key)}; }
    Node* find_node(const key_type& key) { return search(key); }
    const Node* find_node(const key_type& key) const { return search(key); }

    iterator lower_bound(const key_type& key) {
        Node* const nearest = descend(key);
        return {this, nearest && nearest->key < key ? nearest->successor() : nearest};
    }

    iterator upper_bound(const key_type& key) {
        Node* const nearest = descend(key);
        return {this, nearest && !(key < nearest->key) ? nearest->successor() : nearest};
    }

    bool erase(const key_type& key) { return extract(key) != nullptr; }
    bool erase(iterator position) { return position != end() && erase(position->key); }

    // Takes the key's node out and hands it to the caller, ready for insert_node; null when the key is absent.
    std::unique_ptr<Node> extract(const key_type& key) {
        std::unique_ptr<Node> removed(search(key));
        if (removed) {
            while (removed->right()) {
                rotate_left(removed.get());
            }
            put_in_place_of(removed.get(), removed->left());
            removed->set_left(nullptr);
            removed->set_parent(nullptr);
            --m_count;
        }
        return removed;
    }

    void clear() {
        Node* const top = std::exchange(m_root, nullptr);
        m_count = 0;
        for (Node* next = top ? top->post_order_first() : nullptr; next;) {
            Node* const doomed = std::exchange(next, next->post_order_next());
            // The walk compares a parent's children with the node it is at, so none may dangle.
            if (!doomed->is_root()) {
                doomed->parent()->set_child(doomed->side(), nullptr);
            }
            delete doomed;
        }
    }

    // Links a node without rebalancing. When its key is present, the result is false and `added` keeps the node.
    bool insert_node(std::unique_ptr<Node>& added) {
        Node* const nearest = descend(added->key);
        if (!nearest) {
            set_root(added.release());
        } else if (added->key < nearest->key) {
            nearest->set_left(added.release());
        } else if (nearest->key < added->key) {
            nearest->set_right(added.release());
        } else {
            return false;
        }
        ++m_count;
        return true;
    }

    Node* root() { return m_root; }

    // The child that rises must exist.
    void rotate_left(Node* top) { rotate(top, tree_side::left); }
    void rotate_right(Node* top) { rotate(top, tree_side::right); }

protected:
    // The entry with the node's key, and whether it is that node; if not, the node is destroyed.
    std::pair<iterator, bool> insert_balanced(std::unique_ptr<Node> owned) {
        Node* const added = owned.get();
        if (!insert_node(owned)) {
            return {find(added->key), false};
        }
        rebalance_above(added);
        return {iterator(this, added), true};
    }

private:
    static bool has_key(const Node* entry, const key_type& key) { return !(key < entry->key) && !(entry->key < key); }

    // The node with the key, or the one under which the key belongs; null in an empty tree.
    Node* descend(const key_type& key) const {
        Node* nearest = nullptr;
        for (Node* next = m_root; next;) {
            nearest = next;
            next = key < nearest->key ? nearest->left() : nearest->key < key ? nearest->right() : nullptr;
        }
        return nearest;
    }

    Node* search(const key_type& key) const {
        Node* const nearest = descend(key);
        return nearest && has_key(nearest, key) ? nearest : nullptr;
    }

    Node* outermost_node(bool last) const {
        if (!m_root) {
            return nullptr;
        }
        return last ? m_root->maximum() : m_root->minimum();
    }

    void set_root(Node* top) {
        m_root = top;
        if (top) {
            top->set_parent(nullptr);
            top->set_black();
        }
    }

    void put_in_place_of(Node* old, Node* replacement) {
        if (old->is_root()) {
            set_root(replacement);
        } else {
            old->parent()->set_child(old->side(), replacement);
        }
    }

    // Moves `top` down to the given side of its other child.
    void rotate(Node* top, tree_side down) {
        Node* const risen = top->child(opposite(down));
        top->set_child(opposite(down), risen->child(down));
        put_in_place_of(top, risen);
        risen->set_child(down, top);
    }

    // Relies on no colour but the root's, so it is safe on the colours that erasures leave: a red node has a parent.
    void rebalance_above(Node* red) {
        while (!red->is_root() && red->parent()->is_red()) {
            Node* const grandparent = red->parent()->parent();
            const tree_side side = red->parent()->side();
            Node* const uncle = grandparent->child(opposite(side));
            grandparent->set_red();
            if (uncle && uncle->is_red()) {
                red->parent()->set_black();
                uncle->set_black();
                red = grandparent;
                continue;
            }
            if (red->side() != side) {
                red = red->parent();
                rotate(red, side);
            }
            red->parent()->set_black();
            rotate(grandparent, opposite(side));
        }
        m_root->set_black();
    }

    Node* m_root = nullptr;
    uint32_t m_count = 0;
};

}  // namespace ruvo
