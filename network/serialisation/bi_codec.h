#pragma once

// The binary encoding of bundles and arrays, which docs/formats/bi-encoding.md describes. Reading is safe on any input.

#include <cstdint>

#include "network/serialisation/bi_array.h"
#include "network/serialisation/bi_bundler.h"
#include "network/serialisation/bi_serialize.h"

// The most containers that may lie one inside the other, the outermost included.
inline constexpr uint32_t kBiMaxDepth = 256;

inline constexpr uint8_t kBiRead = 0;
inline constexpr uint8_t kBiWrite = 1;

// Write the container at the stream's position or, for kBiRead, replace its content with what is there. On success the
// stream stands behind the encoding. A failed read leaves the container empty.
bool bi_bundler_serialize(bi_bundler& bundle, uint8_t direction, bi_serialize& stream);
bool bi_array_serialize(bi_array& array, uint8_t direction, bi_serialize& stream);

// The two directions, for either kind of container.
class bi_codec {
public:
    static bool write(const bi_container& container, bi_serialize& stream);
    static bool read(bi_container& container, bi_serialize& stream);

private:
    class writer;
    class reader;
};
