#pragma once

#include <future>
#include <type_traits>

#include "xplatform/common/ref_count.h"
#include "xplatform/common/task.h"

namespace test {

// Runs `work` on a started task, after everything queued there so far, and returns its result.
template <typename Work>
auto RunOn(CRUVOTaskBase& task, Work work) {
    const auto packaged = std::make_shared<std::packaged_task<std::invoke_result_t<Work>()>>(std::move(work));
    auto result = packaged->get_future();
    ruvotask_push(&task, tagCallTask::For([packaged] { (*packaged)(); }));
    return result.get();
}

inline uint32_t RefCount(CRefCount& object) {
    const uint32_t count = object.AddRef() - 1;
    object.Release();
    return count;
}

}  // namespace test
