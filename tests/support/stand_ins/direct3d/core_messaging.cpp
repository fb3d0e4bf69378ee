#include "tests/support/stand_ins/direct3d/dispatcher_queue.h"

STAND_IN_API HRESULT WINAPI CreateDispatcherQueueController(DispatcherQueueOptions options, void** controller) {
    return CreateStandInDispatcherQueue(options, controller);
}
