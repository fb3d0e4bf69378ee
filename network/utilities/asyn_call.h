#pragma once

// Lets a queued call find out whether the object that queued it still exists. That object keeps a CAsynCall and queues
//
//     tagCallTask(proxy, reinterpret_cast<uint64_t>(proxy), CAsynCallProxy::Dispatch, argument)
//
// The test and the call are not one atomic step, so destroy the CAsynCall on the thread that runs its calls.

#include <cstdint>
#include <memory>

#include "xplatform/common/ref_count.h"
#include "xplatform/common/ref_ptr.h"

class CAsynCall;

// The work of one call. A derived class adds what the function needs.
struct CAsynCallObject {
    using Function = void (*)(CAsynCallObject* call, CRefCount* argument);

    explicit CAsynCallObject(Function work) : function(work) {}
    virtual ~CAsynCallObject() = default;

    const Function function;
};

// Owns the call object until it is dispatched, so that a call that is cancelled or dropped destroys it too.
struct CAsynCallArg : CRefCountSafe {
    std::unique_ptr<CAsynCallObject> call;
};

class CAsynCallProxy : public CRefCountSafe {
public:
    void SetTarget(CAsynCall* target) { m_target = target; }

    // Runs the call object of a CAsynCallArg if the proxy still has its target, destroys it either way, and returns 0.
    static uint32_t Dispatch(uint64_t proxy, CRefCount* argument);

private:
    CAsynCall* m_target = nullptr;
};

class CAsynCall {
public:
    CAsynCall() { m_proxy->SetTarget(this); }
    CAsynCall(const CAsynCall&) = delete;
    CAsynCall& operator=(const CAsynCall&) = delete;
    virtual ~CAsynCall() { m_proxy->SetTarget(nullptr); }

    CAsynCallProxy* GetProxy() const { return m_proxy.get(); }

private:
    const ruvo::ref_ptr<CAsynCallProxy> m_proxy = ruvo::ref_ptr<CAsynCallProxy>::adopt(new CAsynCallProxy);
};
