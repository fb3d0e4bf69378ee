#include "network/sockets/pending_sends.h"

#include <algorithm>
#include <utility>

uint32_t CBIPendingSends::Add(bi_channel_send_record record) {
    m_records[++m_lastSequence] = std::move(record);
    return m_lastSequence;
}

void CBIPendingSends::Clear(Sequences& notified) {
    for (const auto& entry : m_records) {
        if (entry.value.notify) {
            notified.push_back(entry.key);
        }
    }
    m_records.clear();
}

bool CBIPendingSends::HasDue(uint32_t now) const {
    return std::any_of(m_records.begin(), m_records.end(),
                       [now](const auto& entry) { return entry.value.next_send_time <= now; });
}

void CBIPendingSends::Walk(uint32_t now, const std::function<bool(const bi_channel_send_record&)>& attempt,
                           const std::function<void(uint32_t, const bi_channel_send_record&)>& givenUp) {
    for (auto next = m_records.begin(); next != m_records.end();) {
        const auto entry = next++;
        bi_channel_send_record& record = entry->value;
        if (record.next_send_time > now) {
            continue;
        }
        if (record.tries_left == 0) {
            if (record.notify) {
                givenUp(entry->key, record);
            }
            m_records.erase(entry);
            continue;
        }
        --record.tries_left;
        record.next_send_time = now + record.retry_interval_ms / 1000;
        if (!attempt(record)) {
            return;
        }
    }
}
