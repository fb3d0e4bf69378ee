#include "capture/pipeline/queue_runner.h"

#include "xplatform/common/event.h"
#include "xplatform/common/task.h"

namespace RUVO::BASE {

struct CRuvoQueueRunner::ruvo_functor_task : ruvo_task_call_base {
    std::shared_ptr<RuvoTaskCompletion> done;
    std::function<void()> function;
};

CRuvoQueueRunner::CRuvoQueueRunner() : m_holder(new CScopeHolder(this)) {}

CRuvoQueueRunner::~CRuvoQueueRunner() {
    m_holder->Clear();
    m_holder->Release();
}

uint32_t CRuvoQueueRunner::PostTask(std::function<void()> function, CRUVOTaskBase* thread, int64_t delayMs,
                                    std::shared_ptr<RuvoTaskCompletion> done) {
    auto task = std::make_unique<ruvo_functor_task>();
    task->done = std::move(done);
    task->function = std::move(function);
    auto* argument = new tagCallTaskArg;
    argument->task = std::move(task);
    const tagCallTask call(m_holder, reinterpret_cast<uint64_t>(this), ExecuteFunctorTask, argument);
    argument->Release();
    return delayMs > 0 ? ruvotask_push_delay(thread, call, delayMs, false) : ruvotask_push(thread, call);
}

uint32_t CRuvoQueueRunner::ExecuteFunctorTask(uint64_t, CRefCount* argument) {
    const auto task = std::move(static_cast<tagCallTaskArg*>(argument)->task);
    const auto& functor = static_cast<const ruvo_functor_task&>(*task);
    functor.function();
    if (functor.done) {
        ruvoevent_signal(functor.done->event.get());
    }
    return 0;
}

}  // namespace RUVO::BASE
