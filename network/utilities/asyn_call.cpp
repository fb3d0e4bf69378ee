#include "network/utilities/asyn_call.h"

#include <utility>

uint32_t CAsynCallProxy::Dispatch(uint64_t proxy, CRefCount* argument) {
    const auto call = std::move(static_cast<CAsynCallArg*>(argument)->call);
    if (call && reinterpret_cast<CAsynCallProxy*>(proxy)->m_target) {
        call->function(call.get(), argument);
    }
    return 0;
}
