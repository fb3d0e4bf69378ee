#pragma once

#include <cstdint>

namespace ruvo {

enum class tree_side : uint8_t { left, right };
enum class tree_colour : uint8_t { black, red };

constexpr tree_side opposite(tree_side side) {
    return side == tree_side::left ? tree_side::right : tree_side::left;
}

// The links and the colour of a red-black tree's node; `Node` is the class that derives from it. Every walk is a loop,
// because a tree that has seen erasures can be as deep as it is large. A walk returns null at its end.
template <typename Node>
class tree_node {
public:
    tree_node() = default;
    tree_node(const tree_node&) = delete;
    tree_node& operator=(const tree_node&) = delete;

    Node* parent() const { return m_parent; }
    Node* left() const { return m_left; }
    Node* right() const { return m_right; }
    Node* child(tree_side side) const { return side == tree_side::left ? m_left : m_right; }

    bool is_root() const { return !m_parent; }
    bool is_leaf() const { return !m_left && !m_right; }
    bool is_left_child() const { return m_parent && m_parent->left() == this; }
    bool is_right_child() const { return m_parent && m_parent->right() == this; }
    // Not for the root.
    tree_side side() const { return is_left_child() ? tree_side::left : tree_side::right; }

    // The root has depth 1.
    uint32_t depth() const {
        uint32_t levels = 1;
        for (const Node* above = m_parent; above; above = above->parent()) {
            ++levels;
        }
        return levels;
    }

    tree_colour colour() const { return m_colour; }
    bool is_red() const { return m_colour == tree_colour::red; }
    void set_red() { m_colour = tree_colour::red; }
    void set_black() { m_colour = tree_colour::black; }

    void set_parent(Node* node) { m_parent = node; }
    void set_left(Node* node) { set_child(tree_side::left, node); }
    void set_right(Node* node) { set_child(tree_side::right, node); }

    // Also makes this node the child's parent.
    void set_child(tree_side side, Node* node) {
        (side == tree_side::left ? m_left : m_right) = node;
        if (node) {
            node->set_parent(self());
        }
    }

    Node* minimum() { return outermost(tree_side::left); }
    Node* maximum() { return outermost(tree_side::right); }
    Node* successor() { return neighbour(tree_side::right); }
    Node* predecessor() { return neighbour(tree_side::left); }

    Node* post_order_first() {
        Node* node = self();
        while (!node->is_leaf()) {
            node = node->left() ? node->left() : node->right();
        }
        return node;
    }

    Node* post_order_next() { return has_right_sibling() ? m_parent->right()->post_order_first() : m_parent; }

    Node* pre_order_next() {
        if (!is_leaf()) {
            return m_left ? m_left : m_right;
        }
        Node* node = self();
        while (node && !node->has_right_sibling()) {
            node = node->parent();
        }
        return node ? node->parent()->right() : nullptr;
    }

private:
    Node* self() { return static_cast<Node*>(this); }
    bool has_right_sibling() const { return is_left_child() && m_parent->right(); }

    Node* outermost(tree_side side) {
        Node* node = self();
        while (node->child(side)) {
            node = node->child(side);
        }
        return node;
    }

    Node* neighbour(tree_side side) {
        if (child(side)) {
            return child(side)->outermost(opposite(side));
        }
        Node* node = self();
        while (!node->is_root() && node->side() == side) {
            node = node->parent();
        }
        return node->parent();
    }

    Node* m_left = nullptr;
    Node* m_right = nullptr;
    Node* m_parent = nullptr;
    tree_colour m_colour = tree_colour::red;
};

}  // namespace ruvo
