#pragma once

#include <memory>
#include <utility>

#include "xplatform/common/red_black_tree.h"

namespace ruvo {

template <typename K>
struct set_node : tree_node<set_node<K>> {
    explicit set_node(K new_key) : key(std::move(new_key)) {}

    std::unique_ptr<set_node> clone() const { return std::make_unique<set_node>(key); }

    const K key;
};

// An ordered set; see red_black_tree for lookup, erasure and iteration.
template <typename K>
class set : public red_black_tree<set_node<K>> {
public:
    using typename red_black_tree<set_node<K>>::iterator;

    // False when the key is there already.
    bool insert(const K& key) { return find_or_insert(key).second; }

    // As insert, and also gives the key's entry.
    std::pair<iterator, bool> find_or_insert(const K& key) {
        return this->insert_balanced(std::make_unique<set_node<K>>(key));
    }
};

}  // namespace ruvo
