#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "xplatform/common/fixed_sorted_array.h"
#include "xplatform/common/list.h"
#include "xplatform/common/map.h"
#include "xplatform/common/ref_count.h"
#include "xplatform/common/ref_ptr.h"
#include "xplatform/common/set.h"
#include "xplatform/common/strutf8.h"
#include "xplatform/common/vector.h"

namespace {

using testing::ElementsAre;
using NumberSet = ruvo::set<uint32_t>;

template <typename Container>
auto Values(const Container& container) {
    return std::vector(container.begin(), container.end());
}

// Red keys are starred, and children follow in brackets.
std::string Shape(const NumberSet::node* node) {
    if (!node) {
        return "";
    }
    const std::string key = std::to_string(node->key) + (node->colour() == ruvo::tree_colour::red ? "*" : "");
    return node->is_leaf() ? key : key + "(" + Shape(node->left()) + "," + Shape(node->right()) + ")";
}

NumberSet SetOf(std::initializer_list<uint32_t> keys) {
    NumberSet set;
    for (const uint32_t key : keys) {
        set.insert(key);
    }
    return set;
}

TEST(Vector, StartsByElementSizeThenDoubles) {
    ruvo::vector<unsigned int> numbers;
    for (unsigned int i = 0; i < 33; ++i) {
        ASSERT_EQ(numbers.push_back(i), 0);
        ASSERT_EQ(numbers.capacity(), i < 32 ? 32u : 64u);
    }
    EXPECT_EQ(Values(numbers).back(), 32u);

    ruvo::vector<ruvo::strutf8> texts;
    for (const auto& [wanted, capacity] : {std::pair{3u, 5u}, {5, 5}, {6, 10}, {15, 20}, {50, 50}}) {
        EXPECT_EQ(texts.reserve(wanted), 0);
        EXPECT_EQ(texts.capacity(), capacity);
    }
    EXPECT_EQ(texts.begin().operator->(), nullptr);
    EXPECT_TRUE(++texts.begin() == texts.end());
}

TEST(Vector, AppendsItsOwnElementAcrossGrowthAndDestroysEachOnce) {
    const auto token = std::make_shared<int>();
    {
        ruvo::vector<std::shared_ptr<int>> owners;
        owners.push_back(token);
        while (owners.size() < 100) {
            owners.push_back(owners[0]);
        }
        EXPECT_THAT(Values(owners), testing::Each(token));
    }
    EXPECT_EQ(token.use_count(), 1);
}

TEST(List, LinksAndUnlinksAtEveryPosition) {
    ruvo::list<int> list;
    const auto two = list.insert(list.end(), 2);
    list.insert(two, 0);
    const auto one = list.insert(two, 1);
    const auto three = list.insert(list.end(), 3);
    EXPECT_THAT(Values(list), ElementsAre(0, 1, 2, 3));

    ruvo::list<int> other;
    EXPECT_TRUE(other.end() != list.end());
    other.push_back_node(list.unlink(one));
    other.insert_node(other.begin(), list.unlink(two));
    EXPECT_THAT(Values(other), ElementsAre(2, 1));
    EXPECT_EQ(*other.erase(other.begin()), 1);

    EXPECT_TRUE(list.erase(three) == list.end());
    list.pop_front();
    EXPECT_TRUE(list.empty());
    list.insert(list.end(), 4);
    EXPECT_THAT(Values(list), ElementsAre(4));
    EXPECT_EQ(list.size(), 1u);
}

TEST(Containers, DestroyAValueOnlyAfterItHasLeft) {
    ruvo::list<std::shared_ptr<void>> list;
    ruvo::map<int, std::shared_ptr<void>> map;
    std::vector<size_t> seen;
    for (int i = 0; i < 3; ++i) {
        list.insert(list.end(), {nullptr, [&](void*) { seen.push_back(Values(list).size()); }});
        map.insert(i, {nullptr, [&](void*) { seen.push_back(std::distance(map.begin(), map.end())); }});
    }
    list.clear();
    map.erase(1);
    map.clear();
    EXPECT_THAT(seen, ElementsAre(2, 1, 0, 2, 0, 0));
}

TEST(RefPtr, HoldsExactlyOneReference) {
    struct Counted : CRefCount {
        uint32_t references() const { return m_refCount; }
    } object;
    {
        ruvo::ref_ptr<Counted> first(&object);
        ruvo::ref_ptr<Counted> second = first;
        EXPECT_EQ(object.references(), 3u);
        first = first.get();
        second = first;
        EXPECT_EQ(object.references(), 3u);
        second = std::move(first);
        first.reset();
        EXPECT_FALSE(first);
        EXPECT_EQ(second->references(), 2u);
    }
    EXPECT_EQ(object.references(), 1u);

    auto only = ruvo::ref_ptr<Counted>::adopt(new Counted);
    only = only.get();
    EXPECT_EQ(only->references(), 1u);
}

TEST(Map, AgreesWithStdMapUnderRandomOperations) {
    std::mt19937 random(1);
    ruvo::map<uint32_t, std::shared_ptr<int>> map;
    std::map<uint32_t, std::shared_ptr<int>> model;
    const auto same = [&](auto ours, auto theirs) {
        return theirs == model.end() ? ours == map.end()
                                     : ours != map.end() && ours->key == theirs->first && ours->value == theirs->second;
    };
    for (int step = 0; step < 50000; ++step) {
        const uint32_t key = random() % 200 * 0x01400000;
        const auto value = std::make_shared<int>();
        switch (random() % 8) {
            case 0:
                ASSERT_EQ(map.insert(key, value), model.emplace(key, value).second);
                break;
            case 1:
                ASSERT_TRUE(same(map.find_or_insert(key, value).first, model.emplace(key, value).first));
                break;
            case 2:
                ASSERT_EQ(map[key], model[key]);
                break;
            case 3:
                map.element(key) = model[key] = value;
                break;
            case 4:
                ASSERT_EQ(map.erase(key), model.erase(key) == 1);
                break;
            case 5:
                ASSERT_EQ(map.erase(map.find(key)), model.erase(key) == 1);
                break;
            case 6:
                ASSERT_EQ(map.extract(key) != nullptr, model.erase(key) == 1);
                break;
            default:
                if (auto* node = map.find_node(key)) {
                    node->set_value(model.at(key) = value);
                }
        }
        const uint32_t probe = random() % 200 * 0x01400000;
        const std::shared_ptr<int> read = map.element(probe);
        ASSERT_EQ(read, model.contains(probe) ? model[probe] : nullptr);
        ASSERT_TRUE(same(map.lower_bound(probe), model.lower_bound(probe)));
        ASSERT_TRUE(same(map.upper_bound(probe), model.upper_bound(probe)));
        ASSERT_EQ(map.size(), model.size());
    }

    auto position = map.begin();
    for (auto expected = model.begin(); expected != model.end(); ++expected) {
        ASSERT_TRUE(same(position++, expected));
    }
    for (auto expected = model.end(); expected != model.begin();) {
        ASSERT_TRUE(same(--position, --expected));
    }
    EXPECT_TRUE(position-- == map.begin() && position == map.end());
    for (const auto copy = map; const auto& [key, value] : model) {
        EXPECT_EQ(copy.find(key)->value, value);
    }
    map.clear();
    for (const auto& [key, value] : model) {
        EXPECT_LE(value.use_count(), 1);
    }
}

TEST(Set, InsertionRebalancesAndErasureOnlyRotatesTheNodeOut) {
    NumberSet set = SetOf({1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(Shape(set.root()), "2(1,4*(3,6(5*,7*)))");
    EXPECT_EQ(Shape(SetOf({7, 6, 5, 4, 3, 2, 1}).root()), "6(4*(2(1*,3*),5),7)");
    EXPECT_EQ(Shape(SetOf({1, 3, 2}).root()), "2(1*,3*)");

    std::string walks;
    for (auto* node = set.root(); node; node = node->pre_order_next()) {
        walks += std::to_string(node->key);
    }
    for (auto* node = set.root()->post_order_first(); node; node = node->post_order_next()) {
        walks += " " + std::to_string(node->key);
    }
    EXPECT_EQ(walks, "2143657 1 3 5 7 6 4 2");
    EXPECT_EQ(set.first_or_last(true)->depth(), 4u);
    EXPECT_TRUE(set.first_or_last(true)->is_right_child());

    NumberSet three = SetOf({1, 2, 3});
    auto node = three.extract(2);
    EXPECT_EQ(Shape(three.root()), "3(1*,)");
    EXPECT_FALSE(set.insert_node(node));
    EXPECT_TRUE(three.insert_node(node));
    three.rotate_right(three.root());
    EXPECT_EQ(Shape(three.root()), "1(,3(2,))");
}

TEST(Set, CopiesAreIndependentAndTextKeysSortAsText) {
    ruvo::set<ruvo::strutf8> set;
    EXPECT_TRUE(--set.end() == set.end());
    for (const char* key : {"b", "abc", "", "ab"}) {
        EXPECT_TRUE(set.insert(key));
        EXPECT_FALSE(set.find_or_insert(key).second);
    }
    ruvo::set<ruvo::strutf8> copy = set;
    copy.insert("only here");
    copy = set = std::as_const(set);
    set.clear();
    std::string keys;
    for (const auto& entry : copy) {
        keys += "/" + std::string(entry.key.view());
    }
    EXPECT_EQ(keys, "//ab/abc/b");
}

struct Entry {
    uint32_t key;
    int value;
    bool operator==(const Entry&) const = default;
};

TEST(FixedSortedArray, StaysSortedAndRefusesOnlyNewKeysWhenFull) {
    static constinit ruvo::fixed_sorted_array<Entry, 3> table;
    table.insert(0x80000000)->value = 1;
    table.insert_entry({1, 2});
    table.insert_entry({5, 3});
    EXPECT_EQ(table.insert_entry({5, 9})->value, 3);
    EXPECT_EQ(table.insert(1)->value, 2);
    EXPECT_EQ(table.insert(4), table.begin() + 3);
    EXPECT_EQ(table.erase(4), table.begin() + 3);
    EXPECT_THAT(Values(table), ElementsAre(Entry{1, 2}, Entry{5, 3}, Entry{0x80000000, 1}));

    bool found = true;
    EXPECT_EQ(table.search(4, found), 1u);
    EXPECT_FALSE(found);
    EXPECT_EQ(table.erase(1)->key, 5u);
    EXPECT_EQ(table.find(1), table.end());
    EXPECT_EQ(table.find(0x80000000)->value, 1);
    table.clear();
    EXPECT_EQ(table.size(), 0u);
}

TEST(FixedSortedArray, CanCompareKeysAsSigned) {
    ruvo::fixed_sorted_array<Entry, 2, &Entry::key, std::less<int32_t>> table;
    table.insert(1);
    EXPECT_EQ(table.insert(0x80000000), table.begin());
}

}  // namespace
