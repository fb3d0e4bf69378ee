/*
 * Encodes a container with all that is nested in it to a stream, and decodes it again, by one
 * recursion for each direction. A container is a magic number and an entry count, then its
 * entries; an entry is a header, then its bytes, a nested container or, for bi_t1_object, nothing.
 * Both directions take the layout from the container's type and start at depth 1. The writer goes
 * back to correct lengths, so its stream must be able to seek, and the reader checks announced
 * sizes against the stream's end before it allocates.
 */
#include "network/serialisation/bi_codec.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// How the two kinds of container differ on the wire.
struct layout {
    uint32_t magic;
    bool keyed;
    // A keyed header is 8 bytes of key, 4 of type and 4 of length, so 16; without the key it is 8.
    // The reader's accounting relies on this matching what write_entry writes.
    uint32_t entry_header_bytes;
};

constexpr layout kBundleLayout = {0x48420001, true, 16};
constexpr layout kArrayLayout = {0x48410001, false, 8};
constexpr uint32_t kContainerHeaderBytes = 8;

constexpr bool is_container(uint32_t type) {
    return type == bi_t13_bundler || type == bi_t14_array;
}

// Every type but bi_t13_bundler gets the array layout, so callers test is_container first or pass
// a container's own type.
constexpr const layout& layout_of(uint32_t container_type) {
    return container_type == bi_t13_bundler ? kBundleLayout : kArrayLayout;
}

template <typename Container>
ruvo::ref_ptr<bi_container> create(bool (*factory)(Container**)) {
    Container* container = nullptr;
    // A factory that fails shows in the pointer alone: if it stays null, so does the returned
    // reference, which read_nested tests.
    factory(&container);
    return ruvo::ref_ptr<bi_container>::adopt(container);
}

}  // namespace

class bi_codec::writer {
public:
    explicit writer(bi_serialize& stream) : m_stream(stream) {}

    // A null container is written as an empty one.
    bool write_container(const bi_container* container, const layout& format, uint32_t depth) {
        if (depth > kBiMaxDepth || !has_room(kContainerHeaderBytes)) {
            return false;
        }
        const bi_entry_table none;
        const bi_entry_table& entries = container ? container->entries() : none;
        m_stream.write_magic(format.magic);
        m_stream.write_u32(entries.count());
        return std::ranges::all_of(entries, [&](const bi_entry& entry) { return write_entry(entry, format, depth); });
    }

private:
    // Positions have 32 bits, and a tree that holds one container many times outgrows them with little memory.
    bool has_room(uint64_t bytes) const { return m_stream.tell() + bytes <= UINT32_MAX; }

    bool write_entry(const bi_entry& entry, const layout& format, uint32_t depth) {
        if (!has_room(uint64_t{format.entry_header_bytes} + entry.length)) {
            return false;
        }
        if (format.keyed) {
            m_stream.write_u64(entry.key);
        }
        m_stream.write_u32(entry.type);
        m_stream.write_u32(entry.length);
        if (is_container(entry.type)) {
            return write_nested(entry, depth + 1);
        }
        // An object is not encoded: its header carries the length 8, but no bytes follow, and
        // read_value turns it into a null reference.
        if (entry.type != bi_t1_object) {
            m_stream.write(entry.bytes.get(), entry.length);
        }
        return true;
    }

    // Afterwards corrects the length in the entry's header to that of the nested encoding.
    bool write_nested(const bi_entry& entry, uint32_t depth) {
        const uint32_t start = m_stream.tell();
        if (!write_container(static_cast<const bi_container*>(entry.object.get()), layout_of(entry.type), depth)) {
            return false;
        }
        const uint32_t end = m_stream.tell();
        // The length is the last field of the header, directly before start. With an empty array
        // inside an array at position 0, start is 16 and end is 24, so 8 is written at position
        // 12.
        m_stream.seek(bi_seek_begin, start - sizeof(entry.length));
        m_stream.write_u32(end - start);
        m_stream.seek(bi_seek_begin, end);
        return true;
    }

    bi_serialize& m_stream;
};

class bi_codec::reader {
public:
    explicit reader(bi_serialize& stream) : m_stream(stream) {
        const uint32_t start = stream.tell();
        stream.seek(bi_seek_end, 0);
        // This is the end of the whole stream, not of the encoding, so bytes behind the outermost
        // container are left unread.
        m_end = stream.tell();
        stream.seek(bi_seek_begin, start);
    }

    bool read_container(bi_entry_table& entries, const layout& format, uint32_t depth) {
        uint32_t count = 0;
        if (depth > kBiMaxDepth || !m_stream.check_magic(format.magic, true) || !m_stream.read_u32(count)) {
            return false;
        }
        m_promised += uint64_t{count} * format.entry_header_bytes;
        // For a bundle of 2 entries at position 0, 32 bytes are promised at position 8, so the
        // stream needs at least 40. Passing this also keeps the count below 2^29, since a header
        // has at least 8 bytes, and so the cast cannot turn it negative.
        if (!can_hold(0) || !entries.reserve(static_cast<int32_t>(count))) {
            return false;
        }
        for (; count > 0; --count) {
            // This entry's header is about to be read and will count through the stream's position
            // instead. Left in the promise, it would be counted twice.
            m_promised -= format.entry_header_bytes;
            std::optional<bi_entry> entry = read_entry(format, depth);
            if (!entry || !entries.insert(entries.count(), std::move(*entry))) {
                return false;
            }
        }
        return true;
    }

private:
    bool can_hold(uint32_t bytes) const { return m_promised + m_stream.tell() + bytes <= m_end; }

    std::optional<bi_entry> read_entry(const layout& format, uint32_t depth) {
        uint64_t key = 0;
        uint32_t type = 0;
        uint32_t length = 0;
        if ((format.keyed && !m_stream.read_u64(key)) || !m_stream.read_u32(type) || !m_stream.read_u32(length)) {
            return std::nullopt;
        }
        std::optional<bi_entry> entry = is_container(type) ? read_nested(type, depth + 1) : read_value(type, length);
        if (entry) {
            entry->key = key;
        }
        return entry;
    }

    std::optional<bi_entry> read_nested(uint32_t type, uint32_t depth) {
        const auto nested = type == bi_t13_bundler ? create(bi_create_bundler) : create(bi_create_array);
        if (!nested || !read_container(nested->entries(), layout_of(type), depth)) {
            return std::nullopt;
        }
        return bi_entry::of_object(type, nested.get());
    }

    std::optional<bi_entry> read_value(uint32_t type, uint32_t length) {
        if (type == bi_t1_object) {
            return bi_entry::of_object(type, nullptr);
        }
        // The length is checked before the allocation, so a huge one in a short stream costs no
        // memory. The headers still due to open containers are not available to the value.
        std::optional<bi_entry> entry = can_hold(length) ? bi_entry::of_bytes(type, nullptr, length) : std::nullopt;
        if (!entry || !m_stream.read(entry->bytes.get(), length)) {
            return std::nullopt;
        }
        return entry;
    }

    bi_serialize& m_stream;
    uint32_t m_end;
    // The headers of the entries that all open containers have announced and not yet delivered. Counting them keeps
    // each level of nesting from laying claim to the same bytes, and so the memory in proportion to the input.
    uint64_t m_promised = 0;
};

bool bi_codec::write(const bi_container& container, bi_serialize& stream) {
    return writer(stream).write_container(&container, layout_of(container.container_type()), 1);
}

bool bi_codec::read(bi_container& container, bi_serialize& stream) {
    // The old content goes last, because the input may be one of its values.
    bi_entry_table decoded;
    const bool complete = reader(stream).read_container(decoded, layout_of(container.container_type()), 1);
    // Runs after a failure too, which is what leaves the container empty. The entries decoded up
    // to then go with the local table.
    container.entries().clear();
    if (complete) {
        container.entries().swap(decoded);
    }
    return complete;
}

// Any direction other than kBiRead writes, not just kBiWrite.
bool bi_bundler_serialize(bi_bundler& bundle, uint8_t direction, bi_serialize& stream) {
    return direction == kBiRead ? bi_codec::read(bundle, stream) : bi_codec::write(bundle, stream);
}

bool bi_array_serialize(bi_array& array, uint8_t direction, bi_serialize& stream) {
    return direction == kBiRead ? bi_codec::read(array, stream) : bi_codec::write(array, stream);
}
