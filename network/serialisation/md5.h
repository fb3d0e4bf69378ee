#pragma once

// MD5 (RFC 1321). It serves compatibility with peers and stored data, and is no protection by today's standards.

#include <cstdint>

inline constexpr uint32_t kMd5DigestBytes = 16;

struct ruvo_md5_context {
    uint32_t state[4];
    uint64_t bit_count;
    uint32_t block[16];
    uint32_t buffered;  // bytes of `block` in use
};

void ruvo_md5_init(ruvo_md5_context& context);
void ruvo_md5_update(ruvo_md5_context& context, const void* data, uint32_t length);
// The context must be initialised again before its next use.
void ruvo_md5_final(uint8_t digest[kMd5DigestBytes], ruvo_md5_context& context);

void ruvo_md5(uint8_t digest[kMd5DigestBytes], const void* data, uint32_t length);

// Compresses the whole 64-byte blocks among the first `byte_count` bytes of `words` into `state`.
void ruvo_md5_transform(uint32_t state[4], const uint32_t* words, uint32_t byte_count);
