#include <gmock/gmock.h>

#include <functional>
#include <vector>

#include "tests/network/serialisation/fixtures.h"

namespace {

using namespace test;
using testing::ElementsAre;

uint32_t References(bi_object* object) {
    const uint32_t count = object->AddRef() - 1;
    object->Release();
    return count;
}

// Runs a function when its last reference goes.
class Notifier : public bi_object {
public:
    static ruvo::ref_ptr<bi_object> Create(std::function<void()> on_destroy) {
        auto* const notifier = new Notifier;
        notifier->m_on_destroy = std::move(on_destroy);
        return ruvo::ref_ptr<bi_object>::adopt(notifier);
    }
    ~Notifier() override { m_on_destroy(); }

private:
    std::function<void()> m_on_destroy;
};

// A program may stand its own object in for a container, since callers reach every operation but creation through the
// interfaces. These compile only while each kind of operation is virtual with the interface's own signature.
struct BundleStandIn : bi_bundler {
    bool serialize(uint8_t*& data, uint32_t& length) const override;
    bool get_t7_dword(const char* key, uint32_t& value) const override;
    bool get_t13_bundler(const char* key, bi_bundler_read** bundle) const override;
    bool deserialize(const void* bytes, uint32_t count) override;
    bool get_t13_bundler(const char* key, bi_bundler** bundle) override;
    bool set_t7_dword(const char* key, uint32_t value) override;
    bool set_t12_buffer(const char* key, const tag_bi_buf& holder) override;
    bool new_t14_array(const char* key, bi_array** array) override;
    bool remove_t7_dword(const char* key) override;
};

struct ArrayStandIn : bi_array {
    uint32_t count() const override;
    bool get_t7_dword(int32_t index, uint32_t& value) const override;
    bool serialize(uint8_t*& data, uint32_t& length) const override;
    bool deserialize(const void* bytes, uint32_t count) override;
    bool get_t14_array(int32_t index, bi_array** array) override;
    bool insert_t7_dword(int32_t index, uint32_t value) override;
    bool new_t13_bundler(int32_t index, bi_bundler** bundle) override;
    bool remove_t7_dword(int32_t index) override;
};

template <typename Container, typename Reader, typename Key, typename Number>
void ExpectScalar(Container& container, bool (Reader::*get)(Key, Number&) const, Key key, uint64_t expected) {
    Number value = 0;
    EXPECT_TRUE((container.*get)(key, value)) << key;
    EXPECT_EQ(value, expected) << key;
}

// Reads and then removes the values of kEveryType. `key_of` gives the key of each type's value.
template <typename Container, typename KeyOf>
void ExpectEveryType(Container& c, KeyOf key_of) {
    ExpectScalar(c, &Container::get_t2_byte, key_of(2), 2);
    ExpectScalar(c, &Container::get_t3_byte, key_of(3), 3);
    ExpectScalar(c, &Container::get_t4_byte, key_of(4), 4);
    ExpectScalar(c, &Container::get_t5_word, key_of(5), 0xF005);
    ExpectScalar(c, &Container::get_t6_word, key_of(6), 0xF006);
    ExpectScalar(c, &Container::get_t7_dword, key_of(7), 0xF0000007);
    ExpectScalar(c, &Container::get_t8_dword, key_of(8), 0xF0000008);
    ExpectScalar(c, &Container::get_t9_qword, key_of(9), 0xF000000000000009);
    ExpectScalar(c, &Container::get_t10_qword, key_of(10), 0xF00000000000000A);

    const char* text = nullptr;
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    tag_bi_buf copy;
    ASSERT_TRUE(c.get_t11_string(key_of(11), text, length) && c.get_t12_buffer(key_of(12), bytes, length));
    EXPECT_STREQ(text, "s");
    EXPECT_EQ(bi_bytes_view(bytes, length), "b");
    EXPECT_TRUE(c.get_t12_buffer_copy(key_of(12), copy) && copy.view() == "b");
    EXPECT_FALSE(c.get_t11_string(key_of(12), text, length) || c.get_t7_dword(key_of(8), length));

    bi_object* object = &c;
    EXPECT_TRUE(c.get_t1_object(key_of(1), &object) && !object);
    bi_bundler* bundle = nullptr;
    bi_array* array = nullptr;
    bi_bundler_read* read_bundle = nullptr;
    bi_array_read* read_array = nullptr;
    EXPECT_FALSE(c.get_t13_bundler(key_of(14), &bundle) || c.get_t14_array(key_of(13), &read_array));
    ASSERT_TRUE(c.get_t13_bundler(key_of(13), &bundle) && c.get_t13_bundler(key_of(13), &read_bundle));
    ASSERT_TRUE(c.get_t14_array(key_of(14), &array) && c.get_t14_array(key_of(14), &read_array));
    EXPECT_TRUE(read_bundle->get_t11_string("name", text, length) && text == std::string("hi"));
    ExpectScalar(*read_array, &bi_array_read::get_t9_qword, 0, 1);

    const std::array removes = std::to_array<bool (Container::*)(typename Container::key_type)>(
        {&Container::remove_t1_object, &Container::remove_t2_byte, &Container::remove_t3_byte,
         &Container::remove_t4_byte, &Container::remove_t5_word, &Container::remove_t6_word,
         &Container::remove_t7_dword, &Container::remove_t8_dword, &Container::remove_t9_qword,
         &Container::remove_t10_qword, &Container::remove_t11_string, &Container::remove_t12_buffer,
         &Container::remove_t13_bundler, &Container::remove_t14_array});
    for (uint32_t type = bi_t14_array; type > 0; --type) {
        uint32_t found = 0;
        EXPECT_FALSE((c.*removes[type % removes.size()])(key_of(type))) << type;
        EXPECT_TRUE(c.get_type(key_of(type), found) && found == type) << type;
        EXPECT_TRUE((c.*removes[type - 1])(key_of(type))) << type;
        EXPECT_TRUE(!c.get_type(key_of(type), found) && found == 0) << type;
    }
    EXPECT_TRUE(!read_bundle->Release() && bundle->Release());
    EXPECT_TRUE(!read_array->Release() && array->Release());
}

class BiContainer : public testing::Test {
protected:
    BiContainer() {
        inner_bundle->set_t11_string("name", "hi", 2);
        inner_array->insert_t9_qword(0, 1);
    }

    Bundle inner_bundle = NewBundle();
    Array inner_array = NewArray();
    const Bundle bundle = NewBundle();
    const Array array = NewArray();
};

TEST_F(BiContainer, ABundleCarriesEveryTypeThroughItsEncoding) {
    EXPECT_TRUE(bundle->set_t1_object("1", array.get()) && bundle->set_t2_byte("2", 2) && bundle->set_t3_byte("3", 3) &&
                bundle->set_t4_byte("4", 4) && bundle->set_t5_word("5", 0xF005) && bundle->set_t6_word("6", 0xF006) &&
                bundle->set_t7_dword("7", 0xF0000007) && bundle->set_t8_dword("8", 0xF0000008) &&
                bundle->set_t9_qword("9", 0xF000000000000009) && bundle->set_t10_qword("10", 0xF00000000000000A) &&
                bundle->set_t11_string("11", "sx", 1) && bundle->set_t12_buffer("12", tag_bi_buf("b", 1)) &&
                bundle->set_t13_bundler("13", inner_bundle.get()) && bundle->set_t14_array("14", inner_array.get()));
    EXPECT_EQ(Encode(bundle), kEveryType);

    ASSERT_TRUE(Decode(bundle, kEveryType));
    static constexpr const char* kKeys[] = {"",  "1", "2",  "3",  "4",  "5",  "6", "7",
                                            "8", "9", "10", "11", "12", "13", "14"};
    ExpectEveryType(*bundle, [](uint32_t type) { return kKeys[type]; });
}

TEST_F(BiContainer, AnArrayCarriesEveryTypeThroughItsEncoding) {
    EXPECT_TRUE(array->insert_t1_object(0, bundle.get()) && array->insert_t2_byte(1, 2) &&
                array->insert_t3_byte(2, 3) && array->insert_t4_byte(3, 4) && array->insert_t5_word(4, 0xF005) &&
                array->insert_t6_word(5, 0xF006) && array->insert_t7_dword(6, 0xF0000007) &&
                array->insert_t8_dword(7, 0xF0000008) && array->insert_t9_qword(8, 0xF000000000000009) &&
                array->insert_t10_qword(9, 0xF00000000000000A) && array->insert_t11_string(10, "sx", 1) &&
                array->insert_t12_buffer(11, "b", 1) && array->insert_t13_bundler(12, inner_bundle.get()) &&
                array->insert_t14_array(13, inner_array.get()));
    ASSERT_TRUE(Decode(array, Encode(array).value()));
    ExpectEveryType(*array, [](int32_t type) { return type - 1; });
}

TEST_F(BiContainer, ANameHasUpToEightBytesAndKeepsItsTypeAndPlace) {
    EXPECT_TRUE(bundle->set_t7_dword("abcdefgh", 1) && bundle->set_t7_dword("ABCDEFGH", 2));
    EXPECT_TRUE(bundle->set_t7_dword("abcdefgh", 3));
    EXPECT_FALSE(bundle->set_t8_dword("abcdefgh", 4));
    uint32_t type = 0;
    uint32_t length = 0;
    for (const char* name : {"abcdefghi", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(bundle->set_t7_dword(name, 5) || bundle->get_type(name, type) || bundle->remove_t7_dword(name));
    }
    ExpectScalar(*bundle, &bi_bundler::get_t7_dword, static_cast<const char*>("abcdefgh"), 3);

    char key[] = "#########";
    EXPECT_TRUE(bundle->get_entry(0, key, type, length));
    EXPECT_EQ(std::tuple(std::string(key), type, length), std::tuple("abcdefgh", 7u, 4u));
    EXPECT_FALSE(bundle->get_entry(2, key, type, length) || bundle->get_entry(-1, key, type, length) ||
                 bundle->get_entry(0, nullptr, type, length));
}

TEST_F(BiContainer, AnIndexPlacesTheValueOrMeansTheEnd) {
    uint8_t value = 0;
    for (const int32_t index : {100, bi_array::kEnd, 0, 1, INT32_MAX}) {
        EXPECT_TRUE(array->insert_t2_byte(index, ++value));
    }
    EXPECT_FALSE(array->insert_t2_byte(-2, 9) || array->remove_t2_byte(-1) || array->remove_t2_byte(5));
    EXPECT_TRUE(array->remove_t2_byte(2));
    std::vector<uint8_t> values;
    for (int32_t index = 0; array->get_t2_byte(index, value); ++index) {
        values.push_back(value);
    }
    EXPECT_THAT(values, ElementsAre(3, 4, 2, 5));
    EXPECT_EQ(array->count(), 4u);
}

TEST_F(BiContainer, OnlyABundleTakesEmptyValues) {
    EXPECT_FALSE(array->insert_t11_string(0, "", 0) || array->insert_t12_buffer(0, "", 0));
    EXPECT_FALSE(bundle->set_t11_string("s", nullptr, 0) || bundle->set_t12_buffer("b", nullptr, 1));
    EXPECT_TRUE(bundle->set_t11_string("s", "", 0) && bundle->set_t12_buffer("b", nullptr, 0));
    tag_bi_buf holder("kept", 4);
    EXPECT_TRUE(bundle->get_t12_buffer_copy("b", holder));
    EXPECT_EQ(holder.view(), "kept");
}

TEST_F(BiContainer, HoldsOneReferenceForEachEntry) {
    bi_array* created = nullptr;
    bi_bundler* refused = nullptr;
    bi_object* fetched = nullptr;
    ASSERT_TRUE(inner_bundle->new_t14_array("a", &created));
    EXPECT_TRUE(inner_bundle->set_t14_array("a", created) && inner_bundle->set_t1_object("o", created));
    EXPECT_FALSE(inner_bundle->set_t14_array("o", created));
    EXPECT_EQ(References(created), 3u);
    EXPECT_TRUE(inner_bundle->get_t1_object("o", &fetched) && fetched == created);
    EXPECT_TRUE(inner_bundle->set_t1_object("o", nullptr));
    inner_bundle.reset();
    EXPECT_TRUE(!fetched->Release() && created->Release());

    EXPECT_FALSE(array->new_t13_bundler(-2, &refused));
    EXPECT_TRUE(refused->Release());
    EXPECT_FALSE(array->new_t13_bundler(0, nullptr) || array->new_t14_array(0, nullptr) ||
                 array->get_t1_object(0, nullptr));
}

TEST_F(BiContainer, AReleasedObjectMayChangeItsContainer) {
    const auto add_many = [this] {
        for (int i = 0; i < 20; ++i) {
            array->insert_t2_byte(0, 1);
        }
    };
    array->insert_t1_object(0, Notifier::Create(add_many).get());
    EXPECT_TRUE(array->remove_t1_object(0));
    EXPECT_EQ(array->count(), 20u);

    array->insert_t1_object(0, Notifier::Create(add_many).get());
    EXPECT_TRUE(Decode(array, NestedArrays(1)));
    EXPECT_EQ(array->count(), 0u);

    bundle->set_t1_object("o", Notifier::Create([this] { EXPECT_TRUE(bundle->remove_t1_object("o")); }).get());
    EXPECT_TRUE(bundle->set_t1_object("o", array.get()));
    EXPECT_EQ(References(array.get()), 1u);
}

TEST_F(BiContainer, AnswersToItsOwnInterfaces) {
    for (const char* name : {"bi_bundler", "bi_bundler_read"}) {
        EXPECT_TRUE(bundle->is_kind_of(name) && !array->is_kind_of(name));
    }
    for (const char* name : {"bi_array", "bi_array_read"}) {
        EXPECT_TRUE(array->is_kind_of(name) && !bundle->is_kind_of(name));
    }
    EXPECT_TRUE(array->is_kind_of("bi_object") && bundle->is_kind_of("bi_object"));
    EXPECT_FALSE(array->is_kind_of(nullptr) || array->is_kind_of("BI_ARRAY") || array->query_flag());
}

}  // namespace
