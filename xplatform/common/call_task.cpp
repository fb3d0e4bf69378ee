#include "xplatform/common/call_task.h"

#include <initializer_list>
#include <utility>

#include "xplatform/common/ref_ptr.h"

tagCallTask::tagCallTask(CRefCount* owner, uint64_t context, Function function, CRefCount* argument, uint32_t* result)
    : owner(owner), context(context), function(function), argument(argument), result(result) {
    for (CRefCount* held : {owner, argument}) {
        if (held) {
            held->AddRef();
        }
    }
}

tagCallTask tagCallTask::For(std::function<void()> work) {
    struct Holder : CRefCountSafe {
        std::function<void()> work;
    };
    const auto holder = ruvo::ref_ptr<Holder>::adopt(new Holder);
    holder->work = std::move(work);
    return tagCallTask(holder.get(), reinterpret_cast<uint64_t>(holder.get()), [](uint64_t context, CRefCount*) {
        reinterpret_cast<Holder*>(context)->work();
        return 0u;
    });
}

tagCallTask::tagCallTask(const tagCallTask& other)
    : tagCallTask(other.owner, other.context, other.function, other.argument, other.result) {}

tagCallTask& tagCallTask::operator=(const tagCallTask& other) {
    // The old references go last, with the copy: they may be all that keeps `other` alive.
    tagCallTask copy(other);
    std::swap(owner, copy.owner);
    std::swap(argument, copy.argument);
    context = copy.context;
    function = copy.function;
    result = copy.result;
    return *this;
}

tagCallTask::~tagCallTask() {
    for (CRefCount* held : {std::exchange(owner, nullptr), std::exchange(argument, nullptr)}) {
        if (held) {
            held->Release();
        }
    }
}

uint32_t tagCallTask::Invoke() const {
    if (!owner || !owner->IsValid()) {
        return kOwnerGone;
    }
    const uint32_t value = function(context, argument);
    if (result) {
        *result = value;
    }
    return value;
}
