#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>

#include "xplatform/common/ref_count.h"

// One unit of queued work. The record holds a reference to its owner and to its argument for as long as it exists.
struct tagCallTask {
    using Function = uint32_t (*)(uint64_t context, CRefCount* argument);

    // What Invoke answers when the owner is gone. A periodic call that returns it is not repeated.
    static constexpr uint32_t kOwnerGone = EBADF;

    tagCallTask() = default;

    // Adds references of its own to the owner and the argument; the caller keeps the ones it had.
    tagCallTask(CRefCount* owner, uint64_t context, Function function, CRefCount* argument = nullptr,
                uint32_t* result = nullptr);

    // A call that is its own owner, and so always runs. The function object lives as long as any copy of the record.
    static tagCallTask For(std::function<void()> work);

    tagCallTask(const tagCallTask& other);
    tagCallTask& operator=(const tagCallTask& other);
    ~tagCallTask();

    // Runs the function, stores its result through `result` when that is set, and returns it. Without a valid owner
    // nothing runs and nothing is stored. The test and the call are not one atomic step.
    uint32_t Invoke() const;

    CRefCount* owner = nullptr;
    uint64_t context = 0;  // As a rule the address of the object that the function works on.
    Function function = nullptr;
    CRefCount* argument = nullptr;
    uint32_t* result = nullptr;
};
