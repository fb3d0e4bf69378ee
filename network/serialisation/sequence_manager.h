#pragma once

#include <array>
#include <cstdint>

// Hands out sequence numbers from a random start and recognises recently seen pairs of numbers. One thread at a time.
class CBICSSeqMgr {
public:
    static constexpr uint32_t kRememberedPairs = 100;

    CBICSSeqMgr() { reset(); }
    virtual ~CBICSSeqMgr() = default;

    // Wraps from 65535 to 0.
    uint16_t next_seq() { return ++m_sequence; }

    // Whether the pair is remembered. If not, it is from now on, in place of the oldest one.
    bool is_duplicate(uint16_t a, uint16_t b);

    // Picks a new start and forgets every pair.
    void reset();

private:
    uint16_t m_sequence = 0;
    std::array<uint32_t, kRememberedPairs> m_pairs{};
    uint32_t m_used_slots = 0;
    uint32_t m_next_slot = 0;
};
