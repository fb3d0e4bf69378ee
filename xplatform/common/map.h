#pragma once

#include <memory>
#include <utility>

#include "xplatform/common/red_black_tree.h"

namespace ruvo {

template <typename K, typename V>
struct map_node : tree_node<map_node<K, V>> {
    map_node(K new_key, V new_value) : key(std::move(new_key)), value(std::move(new_value)) {}

    std::unique_ptr<map_node> clone() const { return std::make_unique<map_node>(key, value); }
    void set_value(V new_value) { value = std::move(new_value); }

    const K key;
    V value;
};

// An ordered map with unique keys; see red_black_tree for lookup, erasure and iteration.
template <typename K, typename V>
class map : public red_black_tree<map_node<K, V>> {
public:
    using typename red_black_tree<map_node<K, V>>::iterator;

    // Stands for a key's value without inserting the key. Reading an absent key gives a zero value.
    class element_proxy {
    public:
        element_proxy(map& owner, K key) : m_map(owner), m_key(std::move(key)) {}

        operator V() const {
            const auto* entry = m_map.find_node(m_key);
            return entry ? entry->value : V();
        }

        element_proxy& operator=(V value) {
            m_map[m_key] = std::move(value);
            return *this;
        }

    private:
        map& m_map;
        const K m_key;
    };

    // False, and the present value stays, when the key is there already.
    bool insert(const K& key, V value) { return find_or_insert(key, std::move(value)).second; }

    // As insert, and also gives the key's entry.
    std::pair<iterator, bool> find_or_insert(const K& key, V value) {
        return this->insert_balanced(std::make_unique<map_node<K, V>>(key, std::move(value)));
    }

    // Inserts an absent key with a zero value.
    V& operator[](const K& key) {
        auto* const entry = this->find_node(key);
        return entry ? entry->value : find_or_insert(key, V()).first->value;
    }

    element_proxy element(const K& key) { return {*this, key}; }
};

}  // namespace ruvo
