#pragma once

// Ciphers of the TEA family, for any thread. They serve compatibility with peers and stored data, and are no protection
// by today's standards: they run few cycles, pad from a predictable generator and authenticate nothing.

#include <cstdint>

#include "xplatform/common/stream.h"

inline constexpr uint32_t kTeaBlockBytes = 8;
inline constexpr uint32_t kTeaKeyBytes = 16;

// One block of TEA with 16 cycles on big-endian words. Input and output may be the same.
void ruvo_tea_encrypt_block(const uint8_t input[kTeaBlockBytes], const uint8_t key[kTeaKeyBytes],
                            uint8_t output[kTeaBlockBytes]);
void ruvo_tea_decrypt_block(const uint8_t input[kTeaBlockBytes], const uint8_t key[kTeaKeyBytes],
                            uint8_t output[kTeaBlockBytes]);

// The ciphertext length of the chained modes; 0 for a plaintext too long to have one in 32 bits (from 0xFFFFFFEF bytes
// on), which the two modes refuse.
uint32_t ruvo_tea_encrypt_len(uint32_t length);

// Two chained modes with random padding; docs/formats/packets.md describes them. `output` has room for
// ruvo_tea_encrypt_len(length) bytes and does not overlap the plaintext. A plaintext without a ciphertext length is
// refused: nothing is written and `output_length` is 0.
void ruvo_tea_encrypt(const void* plaintext, uint32_t length, const uint8_t key[kTeaKeyBytes], uint8_t* output,
                      uint32_t& output_length);
void ruvo_tea_encrypt2(const void* plaintext, uint32_t length, const uint8_t key[kTeaKeyBytes], uint8_t* output,
                       uint32_t& output_length);

// `output_length` brings the room at `output` and receives the plaintext's length. False for too little room, a wrong
// key or damage that is noticed; the output may have been written even so. The length is a signed 32-bit number, so a
// ciphertext of 2 GiB or more, which the encryptions make from 0x7FFFFFEF bytes of plaintext on, is refused.
bool ruvo_tea_decrypt(const uint8_t* ciphertext, int32_t length, const uint8_t key[kTeaKeyBytes], void* output,
                      uint32_t& output_length);
bool ruvo_tea_decrypt2(const uint8_t* ciphertext, int32_t length, const uint8_t key[kTeaKeyBytes], void* output,
                       uint32_t& output_length);

// The same rounds on 16-bit words in host order, with 32 cycles, in place.
void ruvo_tea16_encrypt(uint16_t block[2], const uint16_t key[4]);
void ruvo_tea16_decrypt(uint16_t block[2], const uint16_t key[4]);

// Enciphers the value's little-endian bytes in the second mode and writes them as ruvo_text_encode does. Returns 0.
int ruvo_tea_encode_u32(const uint8_t key[kTeaKeyBytes], uint32_t value, ruvo::stream& output);
