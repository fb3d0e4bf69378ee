#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "network/serialisation/bi_buffer.h"
#include "network/serialisation/bi_holder.h"
#include "network/serialisation/byte_order.h"
#include "xplatform/common/runtime_heap.h"
#include "xplatform/common/strutf16.h"

// The width of the length in front of a blob. Any other value means `none`.
enum class bi_prefix : uint32_t { none = 0, u8 = 1, u16 = 2, u32 = 3 };

template <typename Tag>
concept bi_tag = std::same_as<Tag, uint8_t> || std::same_as<Tag, uint16_t> || std::same_as<Tag, uint32_t>;

// Builds or parses a packet field by field; docs/formats/packets.md describes the fields. One thread at a time.
//
// The first push or pop decides which of the two an instance does, and the other kind fails until reset(). `network`
// selects big-endian order. A failed push writes nothing. With `advance` false a pop only looks ahead. A failed pop
// does not move over the part that failed, but a tag or length before that part stays consumed.
class CBIPack {
public:
    enum class mode : uint32_t { undecided = 0, packing = 1, unpacking = 2 };

    static constexpr uint32_t kMaxPackedSize = 0x3FFFFFFF;

    CBIPack() = default;
    CBIPack(const CBIPack&) = delete;
    CBIPack& operator=(const CBIPack&) = delete;
    virtual ~CBIPack() = default;

    mode get_mode() const { return m_mode; }
    // Decides an undecided mode. Returns whether the mode is now `wanted`.
    bool set_mode(mode wanted);
    void reset();

    bool push_u8(uint8_t value) { return push({bytes_of(value)}); }
    bool push_u16(uint16_t value, bool network) { return push({bytes_of(ruvo::in_order(value, network))}); }
    bool push_u32(uint32_t value, bool network) { return push({bytes_of(ruvo::in_order(value, network))}); }
    bool push_u64(uint64_t value) { return push({bytes_of(value)}); }

    bool push_bytes(const void* bytes, uint32_t count);
    bool push_bytes(const bi_holder<char>& holder) { return push({holder.view()}); }
    bool push_bytes(const bi_buffer& buffer) { return push({buffer.view()}); }
    bool push_str(const char* text) { return push({bi_text_view(text)}); }
    bool push_str_term(const char* text, uint8_t terminator) {
        return push({bi_text_view(text), bytes_of(terminator)});
    }

    // These put a length in front, in network order where there is no choice, and fail for data too long for it.
    bool push_bytes8(const bi_buffer& buffer) { return push_blob(buffer, bi_prefix::u8); }
    bool push_bytes16(const bi_buffer& buffer) { return push_blob(buffer, bi_prefix::u16); }
    bool push_bytes32(const bi_buffer& buffer) { return push_blob(buffer, bi_prefix::u32); }
    bool push_str8(const char* text) { return push_field({}, bi_prefix::u8, true, bi_text_view(text)); }
    bool push_str16(const char* text, bool network) {
        return push_field({}, bi_prefix::u16, network, bi_text_view(text));
    }
    bool push_str32(const char* text, bool network) {
        return push_field({}, bi_prefix::u32, network, bi_text_view(text));
    }
    // Writes UTF-16, although pop_wstr16 reads UTF-8.
    bool push_wstr16(const tag_bi_stru16& text, bool network);
    bool push_blob(const bi_buffer& buffer, bi_prefix prefix) { return push_field({}, prefix, true, buffer.view()); }

    template <bi_tag Tag>
    bool push_tagged_blob(Tag tag, const bi_buffer& buffer, bi_prefix prefix) {
        return push_field(bytes_of(ruvo::reverse_bytes(tag)), prefix, true, buffer.view());
    }

    uint32_t packed_size() const { return m_packed.size; }
    uint32_t write_capacity() const { return m_packed.capacity; }
    // The granularity of a growth that doubling would not cover; at least 1.
    void set_grow_step(uint32_t step);

    // `destination` has room for packed_size() bytes. False, and length 0, when nothing is packed.
    bool copy_packed(void* destination, uint32_t& length) const;
    bool copy_packed_to_buffer(bi_buffer& buffer) const;
    // Hand the packed bytes over without copying. False when there are none.
    bool detach_to_buffer(bi_buffer& buffer);
    bool detach_to_holder(tag_bi_buf& holder);

    // Overwrites two bytes of a finished packet, such as its length.
    static bool set_u16_at(bi_holder<char>& holder, uint16_t value, uint32_t offset, bool network);

    // Borrowed bytes are not copied. They must outlive the unpacking and every pointer that it hands out.
    bool set_unpack_source(const void* bytes, uint32_t count, bool borrow);
    bool set_unpack_source(const bi_buffer& buffer, bool borrow) {
        return set_unpack_source(buffer.data(), buffer.length(), borrow);
    }
    // The whole source, whatever the position. False, and length 0, when there is none.
    bool copy_unpack_source(void* destination, uint32_t& length) const;

    uint32_t remaining() const { return static_cast<uint32_t>(m_source.bytes.size()) - m_source.position; }
    bool can_read(uint32_t count) const { return count <= remaining(); }
    // The distance to the next such byte, remaining() when there is none, and 0xFFFFFFFF when nothing remains.
    uint32_t find_byte(uint8_t value) const;

    bool pop_u8(uint8_t& value, bool advance) { return cursor(*this).number(value, false, advance); }
    bool pop_u16(uint16_t& value, bool network, bool advance) { return cursor(*this).number(value, network, advance); }
    bool pop_u32(uint32_t& value, bool network) { return cursor(*this).number(value, network, true); }
    bool pop_u64(uint64_t& value, bool network, bool advance) { return cursor(*this).number(value, network, advance); }
    bool pop_u16(uint16_t& value, bool advance) { return pop_u16(value, false, advance); }
    bool pop_u32(uint32_t& value) { return pop_u32(value, false); }
    bool pop_u64(uint64_t& value, bool advance) { return pop_u64(value, false, advance); }

    bool skip_u8() { return skip(sizeof(uint8_t)); }
    bool skip_u16() { return skip(sizeof(uint16_t)); }
    bool skip_u32() { return skip(sizeof(uint32_t)); }
    bool skip(int32_t count) { return cursor(*this).bytes(count, true).has_value(); }

    bool pop_bytes(void* destination, int32_t count, bool advance);

    // A 16-bit length in network order, then the data. On failure the holder is empty.
    bool pop_str16(tag_bi_str& text, bool advance) { return pop_field16(text, advance); }
    bool pop_bytes16(tag_bi_buf& bytes, bool advance) { return pop_field16(bytes, advance); }
    // The data is UTF-8, and needs a borrowed source.
    bool pop_wstr16(tag_bi_stru16& text, bool advance);

    // These need a borrowed source. The text is UTF-8 or GBK.
    bool pop_text(ruvo::strutf16& text, int32_t count, bool utf8, bool advance);
    bool pop_bytes_borrowed(void* destination, int32_t count, int32_t ignored, bool advance);
    bool pop_pointer(const uint8_t** pointer, int32_t count, bool advance);

    // `flag` means network order for a tag or length of 16 or 32 bits, which is always consumed, and `advance` for one
    // of 8 bits and for the data. Without a prefix the blob is empty, as it is on failure.
    bool pop_blob(bi_buffer& buffer, bi_prefix prefix, bool flag);

    template <bi_tag Tag>
    bool pop_tagged_blob(Tag& tag, bi_buffer& buffer, bi_prefix prefix, bool flag) {
        cursor input(*this);
        return store_blob(input.flagged_number(tag, flag) ? input.blob(prefix, flag) : std::nullopt, buffer);
    }

    // Points into the source, which must be borrowed unless the blob is empty. Without a prefix, `length` is an input.
    template <bi_tag Tag>
    bool pop_tagged_blob_pointer(Tag& tag, const uint8_t** pointer, uint32_t& length, bi_prefix prefix, bool flag) {
        cursor input(*this);
        return input.flagged_number(tag, flag) && input.length(length, prefix, flag) &&
               (length == 0 || input.pointer(pointer, length, flag));
    }

private:
    using maybe_bytes = std::optional<std::string_view>;

    // Reads the parts of one pop in sequence, each behind the one before, whether or not that one was consumed.
    class cursor {
    public:
        explicit cursor(CBIPack& pack);

        maybe_bytes bytes(int64_t count, bool advance);
        maybe_bytes borrowed_bytes(int64_t count, bool advance);
        bool pointer(const uint8_t** out, int64_t count, bool advance);
        // Leaves `value` alone when there is no prefix.
        bool length(uint32_t& value, bi_prefix prefix, bool flag);
        maybe_bytes blob(bi_prefix prefix, bool flag);

        template <typename Number>
        bool number(Number& value, bool network, bool advance) {
            const maybe_bytes field = bytes(sizeof(value), advance);
            if (field) {
                std::memcpy(&value, field->data(), sizeof(value));
                value = ruvo::in_order(value, network);
            }
            return field.has_value();
        }

        template <typename Number>
        bool flagged_number(Number& value, bool flag) {
            return number(value, flag, flag || sizeof(value) > 1);
        }

    private:
        CBIPack& m_pack;
        const bool m_unpacking;
        uint32_t m_position;
    };

    struct write_buffer {
        ruvo::heap_ptr<char> data;
        uint32_t size = 0;
        uint32_t capacity = 0;
    };

    struct read_buffer {
        bool borrowed() const { return !bytes.empty() && copy.empty(); }

        tag_bi_buf copy;
        std::string_view bytes;  // the copy's or the caller's
        uint32_t position = 0;
    };

    static constexpr uint32_t kDefaultGrowStep = 512;

    template <typename Number>
    static std::string_view bytes_of(const Number& value) {
        return bi_bytes_view(&value, sizeof(value));
    }

    static bool store_blob(maybe_bytes blob, bi_buffer& buffer);

    bool push(std::initializer_list<std::string_view> parts);
    bool push_field(std::string_view tag, bi_prefix prefix, bool network, std::string_view data);
    bool make_room(size_t count);
    std::string_view packed_bytes() const { return {m_packed.data.get(), m_packed.size}; }

    template <typename Owner>
    bool detach_to(Owner& owner);

    bool pop_field16(bi_holder<char>& holder, bool advance);

    write_buffer m_packed;
    read_buffer m_source;
    uint32_t m_grow_step = kDefaultGrowStep;
    mode m_mode = mode::undecided;
};
