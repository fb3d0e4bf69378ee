#include "network/serialisation/bi_pack.h"

#include <algorithm>
#include <limits>

#include "network/serialisation/bi_holder_functions.h"
#include "xplatform/common/code_page.h"

namespace {

bool copy_whole(std::string_view bytes, void* destination, uint32_t& length) {
    length = destination ? static_cast<uint32_t>(bytes.size()) : 0;
    bytes.copy(static_cast<char*>(destination), length);
    return length != 0;
}

// Calls `use` with a zero of the prefix's own type, or returns `otherwise()` when there is no prefix.
template <typename Use, typename Otherwise>
bool with_prefix_type(bi_prefix prefix, Use use, Otherwise otherwise) {
    switch (prefix) {
        case bi_prefix::u8:
            return use(uint8_t{});
        case bi_prefix::u16:
            return use(uint16_t{});
        case bi_prefix::u32:
            return use(uint32_t{});
        default:
            return otherwise();
    }
}

}  // namespace

bool CBIPack::set_mode(mode wanted) {
    if (m_mode == mode::undecided) {
        m_mode = wanted;
    }
    return m_mode == wanted;
}

void CBIPack::reset() {
    m_packed = {};
    m_source = {};
    m_grow_step = kDefaultGrowStep;
    m_mode = mode::undecided;
}

bool CBIPack::push_bytes(const void* bytes, uint32_t count) {
    return set_mode(mode::packing) && (bytes || count == 0) && push({bi_bytes_view(bytes, count)});
}

bool CBIPack::push_wstr16(const tag_bi_stru16& text, bool network) {
    return push_field({}, bi_prefix::u16, network, {reinterpret_cast<const char*>(text.data()), text.size_in_bytes()});
}

void CBIPack::set_grow_step(uint32_t step) {
    m_grow_step = std::max(step, 1u);
}

bool CBIPack::copy_packed(void* destination, uint32_t& length) const {
    return copy_whole(packed_bytes(), destination, length);
}

bool CBIPack::copy_packed_to_buffer(bi_buffer& buffer) const {
    return m_mode == mode::packing && store_blob(packed_bytes(), buffer);
}

template <typename Owner>
bool CBIPack::detach_to(Owner& owner) {
    if (!set_mode(mode::packing) || !m_packed.data) {
        return false;
    }
    owner.attach(m_packed.data.release(), m_packed.size);
    m_packed = {};
    return true;
}

bool CBIPack::detach_to_buffer(bi_buffer& buffer) {
    return detach_to(buffer);
}

bool CBIPack::detach_to_holder(tag_bi_buf& holder) {
    return detach_to(holder);
}

bool CBIPack::set_u16_at(bi_holder<char>& holder, uint16_t value, uint32_t offset, bool network) {
    if (offset + sizeof(value) > holder.length()) {
        return false;
    }
    value = ruvo::in_order(value, network);
    std::memcpy(holder.data() + offset, &value, sizeof(value));
    return true;
}

bool CBIPack::push(std::initializer_list<std::string_view> parts) {
    size_t count = 0;
    for (const std::string_view part : parts) {
        count += part.size();
    }
    if (!set_mode(mode::packing) || !make_room(count)) {
        return false;
    }
    for (const std::string_view part : parts) {
        m_packed.size += static_cast<uint32_t>(part.copy(m_packed.data.get() + m_packed.size, part.size()));
    }
    return true;
}

bool CBIPack::push_field(std::string_view tag, bi_prefix prefix, bool network, std::string_view data) {
    const auto prefixed = [&]<typename Length>(Length) {
        const Length length = ruvo::in_order(static_cast<Length>(data.size()), network);
        return data.size() <= std::numeric_limits<Length>::max() && push({tag, bytes_of(length), data});
    };
    return set_mode(mode::packing) && with_prefix_type(prefix, prefixed, [&] { return push({tag, data}); });
}

bool CBIPack::make_room(size_t count) {
    const uint64_t needed = m_packed.size + count;
    if (needed > kMaxPackedSize) {
        return false;
    }
    if (needed <= m_packed.capacity) {
        return true;
    }
    const uint64_t shortfall = needed - m_packed.capacity;
    const uint64_t growth =
        shortfall <= m_packed.capacity ? m_packed.capacity : (shortfall / m_grow_step + 1) * m_grow_step;
    const auto capacity = static_cast<uint32_t>(std::min<uint64_t>(m_packed.capacity + growth, UINT32_MAX));
    ruvo::heap_ptr<char> larger(static_cast<char*>(std::calloc(capacity, 1)));
    if (!larger) {
        return false;
    }
    packed_bytes().copy(larger.get(), m_packed.size);
    m_packed.data = std::move(larger);
    m_packed.capacity = capacity;
    return true;
}

bool CBIPack::set_unpack_source(const void* bytes, uint32_t count, bool borrow) {
    if (!set_mode(mode::unpacking)) {
        return false;
    }
    const std::string_view source = bi_bytes_view(bytes, count);
    const bool stored = m_source.copy.store(borrow ? std::string_view() : source);
    m_source.bytes = borrow ? source : m_source.copy.view();
    m_source.position = 0;
    return stored;
}

bool CBIPack::copy_unpack_source(void* destination, uint32_t& length) const {
    return copy_whole(m_source.bytes, destination, length);
}

uint32_t CBIPack::find_byte(uint8_t value) const {
    const std::string_view rest = m_source.bytes.substr(m_source.position);
    return rest.empty() ? UINT32_MAX
                        : static_cast<uint32_t>(std::min(rest.find(static_cast<char>(value)), rest.size()));
}

bool CBIPack::pop_bytes(void* destination, int32_t count, bool advance) {
    cursor input(*this);
    const maybe_bytes bytes = destination ? input.bytes(count, advance) : std::nullopt;
    if (bytes && !bytes->empty()) {
        std::memmove(destination, bytes->data(), bytes->size());
    }
    return bytes.has_value();
}

bool CBIPack::pop_field16(bi_holder<char>& holder, bool advance) {
    cursor input(*this);
    uint16_t length = 0;
    const maybe_bytes bytes = input.number(length, true, advance) ? input.bytes(length, advance) : std::nullopt;
    return holder.store(bytes.value_or("")) && bytes;
}

bool CBIPack::pop_wstr16(tag_bi_stru16& text, bool advance) {
    cursor input(*this);
    uint16_t length = 0;
    text.clear();
    if (!input.number(length, true, advance)) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    const maybe_bytes utf8 = input.borrowed_bytes(length, advance);
    return utf8 && bi_set_wtext_utf8(text, utf8->data(), length);
}

bool CBIPack::pop_text(ruvo::strutf16& text, int32_t count, bool utf8, bool advance) {
    const maybe_bytes bytes = cursor(*this).borrowed_bytes(count, advance);
    if (!bytes) {
        return false;
    }
    if (!(utf8 ? ruvo::utf8_to_utf16(bytes->data(), count, text) : ruvo::gbk_to_utf16(bytes->data(), count, text))) {
        text.clear();
    }
    return true;
}

bool CBIPack::pop_bytes_borrowed(void* destination, int32_t count, int32_t, bool advance) {
    return set_mode(mode::unpacking) && m_source.borrowed() && pop_bytes(destination, count, advance);
}

bool CBIPack::pop_pointer(const uint8_t** pointer, int32_t count, bool advance) {
    return cursor(*this).pointer(pointer, count, advance);
}

bool CBIPack::pop_blob(bi_buffer& buffer, bi_prefix prefix, bool flag) {
    return store_blob(cursor(*this).blob(prefix, flag), buffer);
}

bool CBIPack::store_blob(maybe_bytes blob, bi_buffer& buffer) {
    if (!blob || blob->empty()) {
        buffer.clear();
        return blob.has_value();
    }
    return buffer.assign(blob->data(), static_cast<uint32_t>(blob->size()));
}

CBIPack::cursor::cursor(CBIPack& pack)
    : m_pack(pack), m_unpacking(pack.set_mode(mode::unpacking)), m_position(pack.m_source.position) {}

CBIPack::maybe_bytes CBIPack::cursor::bytes(int64_t count, bool advance) {
    const std::string_view rest = m_pack.m_source.bytes.substr(m_position);
    if (!m_unpacking || count < 0 || count > std::ssize(rest)) {
        return std::nullopt;
    }
    m_position += static_cast<uint32_t>(count);
    if (advance) {
        m_pack.m_source.position = m_position;
    }
    return rest.substr(0, count);
}

CBIPack::maybe_bytes CBIPack::cursor::borrowed_bytes(int64_t count, bool advance) {
    return m_pack.m_source.borrowed() ? bytes(count, advance) : std::nullopt;
}

bool CBIPack::cursor::pointer(const uint8_t** out, int64_t count, bool advance) {
    const maybe_bytes field = out ? borrowed_bytes(count, advance) : std::nullopt;
    if (field) {
        *out = reinterpret_cast<const uint8_t*>(field->data());
    }
    return field.has_value();
}

bool CBIPack::cursor::length(uint32_t& value, bi_prefix prefix, bool flag) {
    const auto prefixed = [&](auto length) {
        const bool present = flagged_number(length, flag);
        value = length;
        return present;
    };
    return with_prefix_type(prefix, prefixed, [] { return true; });
}

CBIPack::maybe_bytes CBIPack::cursor::blob(bi_prefix prefix, bool flag) {
    uint32_t count = 0;
    return length(count, prefix, flag) ? bytes(count, flag) : std::nullopt;
}
