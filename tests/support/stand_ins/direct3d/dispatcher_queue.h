#pragma once

#include <functional>

#include "tests/support/stand_ins/direct3d/object.h"

namespace stand_in {

// Runs the work once that thread pumps its messages. Without a living dispatcher queue there, it never runs.
void PostToThread(DWORD thread, std::function<void()> work);
// Runs the work once that thread pumps its messages after the delay has passed.
void PostToThreadLater(DWORD thread, UINT milliseconds, std::function<void()> work);

}  // namespace stand_in

struct DispatcherQueueOptions {
    DWORD size;
    DWORD threadType;
    DWORD apartmentType;
};

// The queue shares the state of the capture classes, so the stand-in for CoreMessaging.dll only forwards to this.
STAND_IN_API HRESULT CreateStandInDispatcherQueue(DispatcherQueueOptions options, void** controller);
