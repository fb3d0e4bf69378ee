#pragma once

#include <functional>
#include <type_traits>

#include "capture/control/screen_capture_impl.h"

// Calls a method of the singleton under a reference of its own. While the process exits there is none: the result is 0.
template <typename Method, typename... Arguments>
auto CallImpl(Method method, Arguments... arguments) {
    using Result = std::invoke_result_t<Method, RuvoScreenCaptureImpl&, Arguments...>;
    const auto instance = RuvoScreenCaptureImpl::GetInstance();
    return instance ? std::invoke(method, *instance, arguments...) : Result();
}

template <typename Callback>
void RegisterHostCallback(RuvoCallbackType type, Callback callback, void* userData) {
    CallImpl(&RuvoScreenCaptureImpl::registerCallback, type, reinterpret_cast<RuvoCallbackEntry::Untyped>(callback),
             userData);
}
