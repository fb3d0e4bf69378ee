#pragma once

#include <cstdint>

enum bi_seek_origin : int32_t { bi_seek_begin = 0, bi_seek_current = 1, bi_seek_end = 2 };

// The byte stream that bundles and arrays are written to and read from. Integers are little-endian. One thread at a
// time.
class bi_serialize {
public:
    virtual ~bi_serialize() = default;

    // What does not fit is dropped without a report, and the position still moves by `count`.
    virtual void write(const void* bytes, uint32_t count) = 0;
    // All or nothing.
    virtual bool read(void* destination, uint32_t count) = 0;

    // Always true.
    virtual bool write_magic(uint32_t value) = 0;
    // Moves only on a match with `consume` set.
    virtual bool check_magic(uint32_t expected, bool consume) = 0;

    // A 32-bit count and the bytes. Reading consumes only the count, and only when the bytes are all there.
    virtual void write_block(const void* bytes, uint32_t count) = 0;
    virtual bool read_block(const uint8_t*& bytes) = 0;

    // Gives the memory and the position. With `release` the memory becomes the caller's and the stream starts afresh.
    virtual void detach(uint8_t*& data, uint32_t& length, bool release) = 0;

    virtual uint32_t tell() const = 0;
    // Checks no bound. bi_seek_end ignores the offset. False for an unknown origin.
    virtual bool seek(int32_t origin, uint32_t offset) = 0;

    void write_u32(uint32_t value) { write(&value, sizeof(value)); }
    void write_u64(uint64_t value) { write(&value, sizeof(value)); }
    bool read_u32(uint32_t& value) { return read(&value, sizeof(value)); }
    bool read_u64(uint64_t& value) { return read(&value, sizeof(value)); }
};

// A stream over one block of memory. Without a block it measures: positions move and nothing is stored.
class bi_serialize_impl final : public bi_serialize {
public:
    bi_serialize_impl() = default;
    // Frees the block in the end, unless it has been detached by then.
    bi_serialize_impl(void* data, uint32_t size) : m_data(static_cast<uint8_t*>(data)), m_size(data ? size : 0) {}
    bi_serialize_impl(const bi_serialize_impl&) = delete;
    bi_serialize_impl& operator=(const bi_serialize_impl&) = delete;
    ~bi_serialize_impl() override;

    void write(const void* bytes, uint32_t count) override;
    bool read(void* destination, uint32_t count) override;
    bool write_magic(uint32_t value) override;
    bool check_magic(uint32_t expected, bool consume) override;
    void write_block(const void* bytes, uint32_t count) override;
    bool read_block(const uint8_t*& bytes) override;
    void detach(uint8_t*& data, uint32_t& length, bool release) override;
    uint32_t tell() const override { return m_position; }
    bool seek(int32_t origin, uint32_t offset) override;

private:
    uint32_t remaining() const { return m_position < m_size ? m_size - m_position : 0; }

    uint8_t* m_data = nullptr;
    uint32_t m_position = 0;
    uint32_t m_size = 0;
};
