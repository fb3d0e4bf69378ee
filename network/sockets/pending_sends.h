#pragma once

#include <cstdint>
#include <functional>

#include "xplatform/common/map.h"
#include "xplatform/common/runtime_heap.h"
#include "xplatform/common/vector.h"

struct bi_channel_send_record {
    ruvo::heap_ptr<uint8_t> data;
    uint32_t length = 0;
    uint32_t tries_left = 0;
    uint32_t retry_interval_ms = 0;
    uint32_t next_send_time = 0;  // Seconds since 1970; 0 is due at once.
    bool notify = false;
};

// The messages of one channel by sequence number, and their retry rules. One thread at a time.
class CBIPendingSends {
public:
    using Sequences = ruvo::vector<uint32_t>;

    // Returns the record's sequence number.
    uint32_t Add(bi_channel_send_record record);
    bool Cancel(uint32_t sequence) { return m_records.erase(sequence); }

    // Drops every record, and appends those that asked for notification to `notified`.
    void Clear(Sequences& notified);

    bool IsEmpty() const { return m_records.empty(); }
    bool HasDue(uint32_t now) const;

    // Visits the due records in ascending order. One that has tries left uses one on `attempt`, whose answer says
    // whether the walk goes on. One without is dropped, after `givenUp` if it asked for notification.
    void Walk(uint32_t now, const std::function<bool(const bi_channel_send_record&)>& attempt,
              const std::function<void(uint32_t sequence, const bi_channel_send_record&)>& givenUp);

private:
    ruvo::map<uint32_t, bi_channel_send_record> m_records;
    uint32_t m_lastSequence = 0;
};
