#include "network/utilities/packet_flow_stat.h"

#include "xplatform/common/log.h"

namespace {

constexpr char kTag[] = "PktFlowStat";

// The expected window around the base. A packet within it but behind the base belongs to an earlier period.
constexpr int32_t kMaxBehind = 199;
constexpr int32_t kMaxAhead = 2000;

}  // namespace

void PktFlowStat::Reset() {
    const ruvolock_guard guard(&m_lock);
    m_rebasePending = true;
}

void PktFlowStat::AddSeq(uint32_t sequence) {
    const ruvolock_guard guard(&m_lock);
    if (m_rebasePending) {
        m_rebasePending = false;
        Rebase(sequence - 1);
    }
    const auto distance = static_cast<int32_t>(sequence - m_base);
    if (distance < -kMaxBehind || distance > kMaxAhead) {
        m_last = GetCurrent();
        Rebase(sequence - 1);
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "Reset PkgSeq(%u), delta(%u), base(%d) (%u|%u|%u)", sequence,
                     sequence - m_base, m_base, m_last.received, m_last.highest, m_last.gaps);
    } else if (distance < 0) {
        return;
    }
    if (const uint32_t offset = sequence - m_base; offset >= m_highest) {
        Advance(offset);
    } else {
        FillGap(offset);
    }
}

void PktFlowStat::Snapshot() {
    const ruvolock_guard guard(&m_lock);
    m_last = GetCurrent();
    Rebase(m_base + m_highest);
}

PktFlowStat::Period PktFlowStat::GetCurrent() const {
    const ruvolock_guard guard(&m_lock);
    return {m_gaps.size(), m_highest, m_received};
}

PktFlowStat::Period PktFlowStat::GetLast() const {
    const ruvolock_guard guard(&m_lock);
    return m_last;
}

void PktFlowStat::Rebase(uint32_t base) {
    m_base = base;
    m_gaps.clear();
    m_highest = 0;
    m_received = 0;
}

void PktFlowStat::Advance(uint32_t offset) {
    if (offset - m_highest > 1) {
        m_gaps.insert(m_highest + 1, offset);
    }
    m_highest = offset;
    ++m_received;
}

void PktFlowStat::FillGap(uint32_t offset) {
    auto gap = m_gaps.upper_bound(offset);
    if (gap == m_gaps.begin() || offset >= (--gap)->value) {
        return;
    }
    if (offset + 1 < gap->value) {
        m_gaps.insert(offset + 1, gap->value);
    }
    if (offset == gap->key) {
        m_gaps.erase(gap);
    } else {
        gap->value = offset;
    }
    ++m_received;
}
