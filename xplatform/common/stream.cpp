#include "xplatform/common/stream.h"

#include "xplatform/common/basic_text.h"

namespace ruvo {
namespace {

constexpr uint8_t bit_mask(uint32_t index) {
    return static_cast<uint8_t>(0x80 >> (index % 8));
}

}  // namespace

stream::stream(const char* text, uint32_t length) {
    assign_units(reinterpret_cast<const uint8_t*>(text), text_view(text, length).size());
}

stream::stream(const wchar_t* text, uint32_t length) {
    assign_units(reinterpret_cast<const uint8_t*>(text), text_view(text, length).size() * sizeof(wchar_t));
}

void stream::assign(const void* bytes, uint32_t count) {
    assign_units(static_cast<const uint8_t*>(bytes), count);
}

void stream::append(const void* bytes, uint32_t count) {
    append_units(static_cast<const uint8_t*>(bytes), count);
}

void stream::replace(uint32_t position, uint32_t removed, const void* bytes, uint32_t count) {
    replace_units(position, removed, static_cast<const uint8_t*>(bytes), count);
}

bool stream::getbit(uint32_t index) const {
    return index / 8 < length() && (data()[index / 8] & bit_mask(index)) != 0;
}

void stream::setbit(uint32_t index, bool value) {
    if (index / 8 >= length()) {
        resize(index / 8 + 1);
    }
    uint8_t& byte = data()[index / 8];
    byte = static_cast<uint8_t>(value ? byte | bit_mask(index) : byte & ~bit_mask(index));
}

stream& stream::operator|=(const stream& other) {
    if (length() < other.length()) {
        resize(other.length());
    }
    std::transform(data(), data_at(other.length()), other.data(), data(), std::bit_or<uint8_t>());
    return *this;
}

stream& stream::operator&=(const stream& other) {
    const uint32_t shared = std::min(length(), other.length());
    std::transform(data(), data_at(shared), other.data(), data(), std::bit_and<uint8_t>());
    return *this;
}

}  // namespace ruvo
