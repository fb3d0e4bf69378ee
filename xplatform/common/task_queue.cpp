#include "xplatform/common/task_queue.h"

#include <algorithm>

namespace {

constexpr uint32_t kMaxIds = 0x7FFFFFFF;

}  // namespace

tagTaskQueue::tagTaskQueue() {
    // 0 means "refused", so it counts as in use for ever.
    m_lists.insert(0, nullptr);
}

uint32_t tagTaskQueue::PushImmediate(tagTaskItem item) {
    item.id = ClaimId(m_immediate);
    if (item.id != 0) {
        m_immediate.insert(m_immediate.end(), item);
    }
    return item.id;
}

uint32_t tagTaskQueue::PushDelayed(tagTaskItem item) {
    item.id = ClaimId(m_delayed);
    if (item.id != 0) {
        Schedule(item);
    }
    return item.id;
}

void tagTaskQueue::Cancel(uint32_t id) {
    // An id that is not in use may be handed out before the next pass, and must not be cancelled then.
    if (m_lists.find_node(id)) {
        m_cancelled.insert(id);
    }
}

void tagTaskQueue::TakeCancelled(ItemList& taken) {
    for (const auto& cancelled : m_cancelled) {
        const uint32_t id = cancelled.key;
        if (ItemList* list = m_lists.element(id)) {
            const auto position =
                std::find_if(list->begin(), list->end(), [id](const tagTaskItem& item) { return item.id == id; });
            if (position != list->end()) {
                taken.push_back_node(list->unlink(position));
            }
            Retire(id);
        }
    }
    m_cancelled.clear();
}

void tagTaskQueue::DropAll() {
    while (!m_immediate.empty() || !m_delayed.empty()) {
        m_immediate.clear();
        m_delayed.clear();
    }
}

std::optional<tagTaskItem> tagTaskQueue::TakeImmediate() {
    if (m_immediate.empty()) {
        return std::nullopt;
    }
    return TakeFront(m_immediate);
}

std::optional<tagTaskItem> tagTaskQueue::TakeDue(uint64_t now) {
    if (m_delayed.empty() || m_delayed.begin()->due > now) {
        return std::nullopt;
    }
    return TakeFront(m_delayed);
}

void tagTaskQueue::Schedule(const tagTaskItem& item) {
    const auto dueLater = [&item](const tagTaskItem& other) { return other.due > item.due; };
    m_delayed.insert(std::find_if(m_delayed.begin(), m_delayed.end(), dueLater), item);
}

uint32_t tagTaskQueue::ClaimId(ItemList& list) {
    if (m_lists.size() >= kMaxIds) {
        return 0;
    }
    while (m_lists.find_node(m_nextId)) {
        ++m_nextId;
    }
    m_lists.insert(m_nextId, &list);
    return m_nextId++;
}

tagTaskItem tagTaskQueue::TakeFront(ItemList& list) {
    tagTaskItem item = *list.begin();
    list.pop_front();
    if (!item.periodic) {
        Retire(item.id);
    }
    return item;
}
