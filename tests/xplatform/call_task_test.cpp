#include "xplatform/common/call_task.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/tasks.h"

namespace {

using test::RefCount;

uint32_t ReturnContext(uint64_t context, CRefCount*) {
    return static_cast<uint32_t>(context);
}

TEST(RefCount, TheLastReleaseDestroys) {
    struct Watched : CRefCount {
        ~Watched() override { *destroyed = true; }
        bool* destroyed;
    };
    bool destroyed = false;
    auto* object = new Watched;
    object->destroyed = &destroyed;
    EXPECT_EQ(object->GetOwner(), object);
    EXPECT_EQ(object->AddRef(), 2u);
    ASSERT_FALSE(object->Release());
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(object->Release());
    EXPECT_TRUE(destroyed);
}

TEST(RefCount, TheSafeCountLosesNothingBetweenThreads) {
    CRefCountSafe object;
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < 100000; ++round) {
                object.AddRef();
                object.AddRef();
                object.Release();
            }
        });
    }
    threads.clear();
    EXPECT_EQ(RefCount(object), 400001u);
}

TEST(CallRecord, EachCopyHoldsItsOwnReferences) {
    CRefCount owner, argument, other;
    {
        tagCallTask call(&owner, 7, ReturnContext, &argument);
        tagCallTask copy = call;
        const tagCallTask& same = copy;
        copy = same;
        EXPECT_EQ(RefCount(owner), 3u);
        EXPECT_EQ(RefCount(argument), 3u);

        copy = tagCallTask(&other, 8, ReturnContext);
        EXPECT_EQ(copy.Invoke(), 8u);
        EXPECT_EQ(RefCount(owner), 2u);
        EXPECT_EQ(RefCount(argument), 2u);
        EXPECT_EQ(RefCount(other), 2u);
    }
    EXPECT_EQ(RefCount(owner) + RefCount(argument) + RefCount(other), 3u);
}

TEST(CallRecord, RunsOnlyWhileItsOwnerIsValid) {
    struct Owner : CRefCount {
        bool IsValid() override { return valid; }
        bool valid = false;
    } owner;
    uint32_t result = 1;
    const tagCallTask call(&owner, 42, ReturnContext, nullptr, &result);
    EXPECT_EQ(call.Invoke(), 9u);
    EXPECT_EQ(result, 1u);
    owner.valid = true;
    EXPECT_EQ(call.Invoke(), 42u);
    EXPECT_EQ(result, 42u);
}

}  // namespace
