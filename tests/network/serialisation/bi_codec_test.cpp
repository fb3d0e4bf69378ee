#include <gtest/gtest.h>

#include "tests/network/serialisation/fixtures.h"

namespace {

using namespace test;

TEST(BiCodec, ANullNestedContainerIsWrittenAsAnEmptyOne) {
    const Array array = NewArray();
    array->insert_t13_bundler(0, nullptr);
    EXPECT_EQ(Encode(array), Hex("01004148 01000000 0D000000 08000000 01004248 00000000"));
    array->remove_t13_bundler(0);
    array->insert_t14_array(0, nullptr);
    EXPECT_EQ(Encode(array), NestedArrays(2));
}

TEST(BiCodec, EncodingsFollowOneAnotherInAStream) {
    const Bundle bundle = NewBundle();
    const Array array = NewArray();
    bundle->set_t7_dword("id", 5);
    ASSERT_TRUE(Decode(array, NestedArrays(3)));

    void* const memory = std::malloc(68);
    bi_serialize_impl stream(memory, 68);
    EXPECT_TRUE(bi_array_serialize(*array, kBiWrite, stream) && bi_bundler_serialize(*bundle, 2, stream));
    EXPECT_EQ(bi_bytes_view(memory, stream.tell()),
              NestedArrays(3) + Hex("01004248 01000000 6964000000000000 07000000 04000000 05000000"));

    stream.seek(bi_seek_begin, 0);
    EXPECT_FALSE(bi_bundler_serialize(*bundle, kBiRead, stream));
    EXPECT_EQ(stream.tell(), 0u);
    EXPECT_TRUE(bi_array_serialize(*array, kBiRead, stream) && bi_bundler_serialize(*bundle, kBiRead, stream));
    EXPECT_EQ(stream.tell(), 68u);
}

TEST(BiCodec, OddValuesAreKeptAndTheLengthsOfReferencesIgnored) {
    const std::string odd_values =
        "01004148 05000000  07000000 03000000 010203  63000000 01000000 FF  0B000000 00000000";
    const Array array = NewArray();
    ASSERT_TRUE(Decode(array, Hex(odd_values + "01000000 FFFFFFFF  0E000000 FFFFFFFF 01004148 00000000")));
    EXPECT_EQ(Encode(array), Hex(odd_values + "01000000 08000000  0E000000 08000000 01004148 00000000"));
    uint32_t value = 0;
    EXPECT_FALSE(array->get_t7_dword(0, value));
}

TEST(BiCodec, AFailedReadLeavesTheContainerEmpty) {
    const char* const cases[] = {
        "",
        "01004248 00000000",
        "01004148 FFFFFFFF",
        "01004148 00000020",
        "01004148 02000000  0C000000 08000000 0102030405060708",
        "01004148 01000000  0B000000 FFFFFFFF 00",
        "01004148 02000000  02000000 01000000 05  0E000000 08000000 01004248 00000000",
    };
    for (const char* bytes : cases) {
        const Array array = NewArray();
        array->insert_t2_byte(0, 1);
        EXPECT_FALSE(Decode(array, Hex(bytes))) << bytes;
        EXPECT_EQ(array->count(), 0u) << bytes;
    }
}

TEST(BiCodec, AContainerCanDecodeOneOfItsOwnValues) {
    const Bundle bundle = NewBundle();
    bundle->set_t12_buffer("inner", kEveryType.data(), Length(kEveryType));
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(bundle->get_t12_buffer("inner", bytes, length) && bundle->deserialize(bytes, length));
    EXPECT_EQ(Encode(bundle), kEveryType);
}

TEST(BiCodec, BothDirectionsStopAtTheSameDepth) {
    const Array array = NewArray();
    EXPECT_FALSE(Decode(array, NestedArrays(100000)) || Decode(array, NestedArrays(257)));
    EXPECT_TRUE(Decode(array, NestedArrays(256)));
    EXPECT_EQ(Encode(array), NestedArrays(256));

    const Bundle outer = NewBundle();
    outer->set_t14_array("a", array.get());
    EXPECT_FALSE(Encode(outer));
    outer->remove_t14_array("a");
    outer->set_t13_bundler("self", outer.get());
    EXPECT_FALSE(Encode(outer));
    outer->remove_t13_bundler("self");
}

TEST(BiCodec, AnEncodingBeyond4GiBFails) {
    const std::string mebibyte(1 << 20, 'x');
    const Array shared = NewArray();
    const Array outer = NewArray();
    shared->insert_t12_buffer(0, mebibyte.data(), Length(mebibyte));
    while (outer->count() < 4096) {
        outer->insert_t14_array(bi_array::kEnd, shared.get());
    }
    EXPECT_FALSE(Encode(outer));
}

}  // namespace
