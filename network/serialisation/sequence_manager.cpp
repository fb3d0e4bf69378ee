#include "network/serialisation/sequence_manager.h"

#include <algorithm>

#include "xplatform/common/random.h"

bool CBICSSeqMgr::is_duplicate(uint16_t a, uint16_t b) {
    const uint32_t pair = uint32_t{b} << 16 | a;
    const auto used_end = m_pairs.begin() + m_used_slots;
    if (std::find(m_pairs.begin(), used_end, pair) != used_end) {
        return true;
    }
    m_pairs[m_next_slot] = pair;
    m_used_slots = std::max(m_used_slots, m_next_slot + 1);
    m_next_slot = (m_next_slot + 1) % kRememberedPairs;
    return false;
}

void CBICSSeqMgr::reset() {
    m_sequence = static_cast<uint16_t>(ruvo_rand() % UINT16_MAX);
    m_used_slots = m_next_slot = 0;
}
