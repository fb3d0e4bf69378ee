#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "capture/win32/handles.h"
#include "xplatform/common/ref_count.h"

class CRUVOTaskBase;

// Stands for an object in the calls that are queued for it, and outlives it for as long as they do.
template <typename Held>
class CScopeHolder : public CRefCountSafe {
public:
    explicit CScopeHolder(Held* held) : m_held(held) {}

    CRefCount* GetOwner() override { return nullptr; }
    bool IsValid() override { return m_held != nullptr; }
    void Clear() { m_held = nullptr; }

private:
    std::atomic<Held*> m_held;
};

struct ruvo_task_call_base {
    virtual ~ruvo_task_call_base() = default;
};

// The argument of a posted call, which owns the work.
struct tagCallTaskArg : CRefCountSafe {
    std::unique_ptr<ruvo_task_call_base> task;
};

// Its event is signalled once the posted function has returned, and stays so.
struct RuvoTaskCompletion {
    bool IsDone() const { return WaitForSingleObject(event.get(), 0) != WAIT_TIMEOUT; }

    const win32::UniqueHandle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

namespace RUVO::BASE {

// Posts function objects to task threads, from any thread. Calls that are still queued when the runner is destroyed are
// dropped; one that has begun is not waited for.
class CRuvoQueueRunner {
public:
    CRuvoQueueRunner();
    CRuvoQueueRunner(const CRuvoQueueRunner&) = delete;
    CRuvoQueueRunner& operator=(const CRuvoQueueRunner&) = delete;
    ~CRuvoQueueRunner();

    // Returns the call's id, or 0 when the task thread refused it.
    uint32_t PostTask(std::function<void()> function, CRUVOTaskBase* thread, int64_t delayMs = 0,
                      std::shared_ptr<RuvoTaskCompletion> done = nullptr);

private:
    struct ruvo_functor_task;

    static uint32_t ExecuteFunctorTask(uint64_t context, CRefCount* argument);

    CScopeHolder<CRuvoQueueRunner>* const m_holder;  // one reference
};

}  // namespace RUVO::BASE
