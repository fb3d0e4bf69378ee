#pragma once

#include <cstdint>

#include "xplatform/common/lock.h"
#include "xplatform/common/map.h"

// Watches the sequence numbers of received packets and counts, per period, how far they advanced, how many packets
// arrived and how many gaps remain. Numbers may wrap. Any thread may call it.
class PktFlowStat {
public:
    struct Period {
        uint32_t gaps = 0;      // Runs of missing packets.
        uint32_t highest = 0;   // How many packets should have arrived.
        uint32_t received = 0;  // Of duplicates, only those of the newest packet are counted again.

        bool operator==(const Period&) const = default;
    };

    // Makes the next packet the first of a fresh count.
    void Reset();

    // A packet far outside the expected window ends the period and becomes the first of the next.
    void AddSeq(uint32_t sequence);

    // Ends the period. The next one goes on from its highest packet.
    void Snapshot();

    Period GetCurrent() const;
    Period GetLast() const;

private:
    void Rebase(uint32_t base);
    void Advance(uint32_t offset);
    void FillGap(uint32_t offset);

    mutable ruvolock_section m_lock;  // Guards every other field.
    bool m_rebasePending = true;
    uint32_t m_base = 0;                   // Offsets count from here; a period's first packet has offset 1.
    ruvo::map<uint32_t, uint32_t> m_gaps;  // From a gap's first offset to the offset after it.
    uint32_t m_highest = 0;
    uint32_t m_received = 0;
    Period m_last;
};
