#include "xplatform/common/thread.h"

#include <windows.h>

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "tests/support/base_log.h"
#include "tests/support/wait.h"

namespace {

using test::WaitUntil;
using testing::ElementsAre;

TEST(ThreadKeys, EachThreadHasItsOwnValue) {
    constexpr uint32_t kKey = 77;
    int mine = 0, theirs = 0;
    EXPECT_EQ(ruvothread_getkeyvalue(kKey + 1), nullptr);
    EXPECT_EQ(ruvothread_findkey(kKey + 1), 0u);

    ASSERT_EQ(ruvothread_setkeyvalue(kKey, &mine), 0);
    std::jthread([&] {
        EXPECT_EQ(ruvothread_getkeyvalue(kKey), nullptr);
        EXPECT_EQ(ruvothread_setkeyvalue(kKey, &theirs), 0);
    }).join();
    EXPECT_EQ(ruvothread_getkeyvalue(kKey), &mine);
    EXPECT_EQ(TlsGetValue(ruvothread_findkey(kKey)), &mine);
}

TEST(ThreadKeys, ReservedKeysAndAFullTableAreRefused) {
    const test::BaseLog log;
    ruvothread_keytable_destroy();
    ruvothread_keytable_init();
    int value = 0;
    EXPECT_EQ(ruvothread_setkeyvalue(RUVOTHREAD_KEY_NAME, &value), ERANGE);
    for (uint32_t key = 1024; key > 0; --key) {
        ASSERT_NE(ruvothread_allockey(key), kRuvoThreadNoIndex);
    }
    EXPECT_EQ(ruvothread_setkey(0, &value), ENOMEM);
    EXPECT_EQ(ruvothread_setkey(500, &value), 0);
    EXPECT_THAT(log.Lines(),
                ElementsAre("thread: key[2147483648] exceeds max value[2147483648]!", "thread: out of memory!"));

    // A thread that cannot find its own record ends without running.
    ruvothread_t* thread = ruvothread_create([](void*) { ADD_FAILURE(); }, nullptr, 1);
    EXPECT_EQ(ruvothread_terminate(thread), 0);

    ruvothread_keytable_destroy();
    EXPECT_EQ(ruvothread_getkeyvalue(500), nullptr);
}

TEST(Thread, HasItsPriorityFromTheStart) {
    const std::pair<uint32_t, int> cases[] = {{0, -1}, {1, 0}, {2, 15}, {0xFFFFFFFF, 15}};
    for (const auto& [priority, expected] : cases) {
        int seen = 99;
        ruvothread_t* thread = ruvothread_create(
            [](void* out) { *static_cast<int*>(out) = GetThreadPriority(GetCurrentThread()); }, &seen, priority);
        EXPECT_EQ(ruvothread_wait(thread), 0);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(ruvothread_isstopped(thread), 1);
        ruvothread_free(thread);
    }
}

TEST(Thread, TerminateAsksToStopAndWaitsForTheFunction) {
    std::atomic<int> stage = 0;
    const auto body = [](void* argument) {
        auto& reached = *static_cast<std::atomic<int>*>(argument);
        reached = ruvothread_shouldstop() ? -1 : 1;
        EXPECT_TRUE(WaitUntil(ruvothread_shouldstop));
        ruvothread_sleep(30);
        reached = 2;
    };
    ruvothread_t* thread = ruvothread_create(body, &stage, 1);
    EXPECT_TRUE(WaitUntil([&] { return stage == 1; }));
    EXPECT_EQ(ruvothread_isstopped(thread), 0);
    EXPECT_EQ(ruvothread_terminate(thread), 0);
    EXPECT_EQ(stage, 2);
    EXPECT_TRUE(ruvothread_shouldstop()) << "this thread is not one of the library's";
}

TEST(Thread, TerminateDoesNotWaitForAThreadThatDiedInItsFunction) {
    EXPECT_EQ(ruvothread_terminate(ruvothread_create([](void*) { ExitThread(0); }, nullptr, 1)), 0);
}

TEST(Thread, AFreedThreadRunsOnWithItsRecord) {
    static std::atomic<int> stage;
    stage = 0;
    const auto body = [](void*) {
        EXPECT_TRUE(WaitUntil([] { return stage == 1; }));
        stage = ruvothread_shouldstop() ? -1 : 2;
    };
    ruvothread_free(ruvothread_create(body, nullptr, 1));
    // This record would take the place of a deleted one, and ends with its stop flag set.
    ruvothread_terminate(ruvothread_create([](void*) {}, nullptr, 1));
    stage = 1;
    EXPECT_TRUE(WaitUntil([] { return stage != 1; }));
    EXPECT_EQ(stage, 2);
}

TEST(Thread, NullArgumentsAreRefused) {
    const test::BaseLog log;
    EXPECT_EQ(ruvothread_create(nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ruvothread_terminate(nullptr), EINVAL);
    EXPECT_EQ(ruvothread_wait(nullptr), EINVAL);
    EXPECT_EQ(ruvothread_isstopped(nullptr), EINVAL);
    EXPECT_THAT(log.Lines(),
                ElementsAre("thread: thread create illegal argument!", "thread: thread terminate illegal argument!",
                            "thread: thread waitfor illegal argument!"));
}

}  // namespace
