#pragma once

#include <cstdint>
#include <optional>

#include "xplatform/common/call_task.h"
#include "xplatform/common/list.h"
#include "xplatform/common/map.h"
#include "xplatform/common/set.h"

struct tagTaskItem {
    tagCallTask call;
    bool periodic = false;
    uint64_t interval = 0;  // The delay or the period, in milliseconds.
    uint64_t due = 0;       // The GetTickCount64 value from which a delayed item may run.
    uint32_t id = 0;
};

// The calls that wait on one task, and their ids. It locks nothing. Items that leave it are handed out, so that the
// task can run and destroy them outside its lock.
class tagTaskQueue {
public:
    using ItemList = ruvo::list<tagTaskItem>;

    tagTaskQueue();

    // Both give the item its id and return it; 0 when no id is left.
    uint32_t PushImmediate(tagTaskItem item);
    uint32_t PushDelayed(tagTaskItem item);

    // Marks an id that is in use; TakeCancelled then moves its item to `taken`.
    void Cancel(uint32_t id);
    void TakeCancelled(ItemList& taken);

    // Releases every call without running it, even those that are queued meanwhile.
    void DropAll();

    bool HasImmediate() const { return !m_immediate.empty(); }
    std::optional<tagTaskItem> TakeImmediate();

    // A periodic item keeps its id while it is out. It comes back through Schedule, or its id through Retire.
    std::optional<tagTaskItem> TakeDue(uint64_t now);
    // When the first delayed item falls due.
    std::optional<uint64_t> NextDue() const {
        return m_delayed.empty() ? std::nullopt : std::optional(m_delayed.begin()->due);
    }
    void Schedule(const tagTaskItem& item);
    void Retire(uint32_t id) { m_lists.erase(id); }

private:
    uint32_t ClaimId(ItemList& list);
    tagTaskItem TakeFront(ItemList& list);

    ItemList m_immediate;  // First in, first out.
    ItemList m_delayed;    // By due tick, then by arrival.
    ruvo::set<uint32_t> m_cancelled;
    ruvo::map<uint32_t, ItemList*> m_lists;  // The list of every id in use.
    uint32_t m_nextId = 1;
};
