#include "xplatform/common/task.h"

#include <objbase.h>

#include <gmock/gmock.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/base_log.h"
#include "tests/support/loopback.h"
#include "tests/support/tasks.h"
#include "tests/support/wait.h"
#include "xplatform/common/fevent.h"

namespace {

using test::RunOn;
using test::WaitUntil;
using testing::ElementsAre;

constexpr uint64_t kNever = UINT64_MAX;

// The task is never started: the test runs each pass itself.
class TaskPass : public testing::Test {
protected:
    tagCallTask Note(char letter) {
        return tagCallTask::For([this, letter] { m_trace += letter; });
    }

    std::string Pass() {
        m_trace.clear();
        const bool tookAny = m_task.ProcessQueue();
        EXPECT_EQ(tookAny, !m_trace.empty());
        return m_trace;
    }

    std::string m_trace;
    CRUVOTaskBase m_task{"idle", 1, 1};
};

TEST_F(TaskPass, RunsOneImmediateAndThenOneDueCallInOrderOfArrival) {
    EXPECT_EQ(ruvotask_push_delay(&m_task, Note('!'), kNever, 0), 1u);
    EXPECT_EQ(ruvotask_push_delay(&m_task, Note('x'), 0, 0), 2u);
    ruvotask_push_delay(&m_task, Note('y'), 0, 2);
    for (const char letter : {'a', 'b', 'c'}) {
        ruvotask_push(&m_task, Note(letter));
    }
    for (const char* expected : {"ax", "by", "c", ""}) {
        EXPECT_EQ(Pass(), expected);
    }
}

TEST_F(TaskPass, CancellingDropsExactlyThatCall) {
    EXPECT_TRUE(ruvotask_cancel(&m_task, 1)) << "not handed out yet";
    const uint32_t first = ruvotask_push(&m_task, Note('a'));
    const uint32_t second = ruvotask_push(&m_task, Note('b'));
    const uint32_t periodic = ruvotask_push_delay(&m_task, Note('p'), 0, 1);
    ruvotask_push(&m_task, Note('c'));
    ruvotask_cancel(&m_task, second);
    EXPECT_EQ(Pass(), "ap");
    ruvotask_cancel(&m_task, first);
    EXPECT_EQ(Pass(), "cp");
    ruvotask_cancel(&m_task, periodic);
    EXPECT_EQ(Pass(), "");
}

TEST_F(TaskPass, CallsOfAnInvalidOwnerAreDropped) {
    struct Gone : CRefCount {
        bool IsValid() override { return false; }
    } owner;
    const test::BaseLog log;
    const auto mustNotRun = [](uint64_t, CRefCount*) -> uint32_t { std::abort(); };
    ruvotask_push(&m_task, tagCallTask(&owner, 0, mustNotRun));
    ruvotask_push_delay(&m_task, tagCallTask(&owner, 0, mustNotRun), 0, 1);
    EXPECT_TRUE(m_task.ProcessQueue());
    EXPECT_FALSE(m_task.ProcessQueue());
    EXPECT_EQ(test::RefCount(owner), 1u);
    EXPECT_THAT(log.Lines(), ElementsAre("task: object is not valid anymore for task[2], just remove it! please call "
                                         "CancelTask when object destroyed...."));
}

TEST_F(TaskPass, ACancelledCallMayUseTheQueueWhileItIsReleased) {
    std::shared_ptr<void> onRelease(
        nullptr, [this](void*) { std::jthread([this] { ruvotask_push(&m_task, Note('r')); }).join(); });
    ruvotask_cancel(&m_task, ruvotask_push(&m_task, tagCallTask::For([held = std::move(onRelease)] {})));
    EXPECT_EQ(Pass(), "r");
}

TEST(Task, WithoutATaskEverythingIsRefused) {
    const test::BaseLog log;
    const tagCallTask call = tagCallTask::For([] {});
    EXPECT_EQ(ruvotask_push_current(call), 0u);
    EXPECT_EQ(ruvotask_push_delay_current(call, 0, 0), 0u);
    EXPECT_FALSE(ruvotask_cancel_current(1));
    EXPECT_EQ(ruvotask_current_fevent_table(), nullptr);
    EXPECT_THAT(log.Lines(), ElementsAre("task: push task illegal argument!", "task: push delay illegal argument!",
                                         "task: cancel task illegal argument!"));
}

TEST(Task, LogsItsLifeAndRefusesStartAndStopOutOfTurn) {
    const test::BaseLog log;
    const std::string caller = "task: thread[" + std::to_string(GetCurrentThreadId());
    std::string id;
    {
        CRUVOTaskBase task("worker", 1, 1);
        EXPECT_FALSE(task.Stop());
        EXPECT_FALSE(task.IsRunning());
        EXPECT_TRUE(task.Start());
        id = std::to_string(RunOn(task, GetCurrentThreadId));
        EXPECT_FALSE(task.Start());
        EXPECT_TRUE(task.IsRunning());
        EXPECT_TRUE(task.Stop());
        EXPECT_FALSE(task.IsRunning());
    }
    EXPECT_THAT(log.Lines(),
                ElementsAre("task: create a Task[worker]", caller + "] has not started yet!", "task: enter Runloop",
                            caller + "] aready started!", "task: thread worker will stop", "task: thread worker stop",
                            "task: delete a Task[worker][" + id + "]"));
}

TEST(Task, ItsThreadKnowsItsTaskAndIsInTheMultithreadedApartment) {
    const std::unique_ptr<CRUVOTaskBase> task(ruvotask_create_win("win", 1));
    task->Start();
    std::atomic<uint64_t> ranAt = 0;
    const uint64_t start = GetTickCount64();
    RunOn(*task, [&] {
        EXPECT_STREQ(static_cast<const char*>(ruvothread_getkeyvalue(RUVOTHREAD_KEY_NAME)), "win");
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
        EXPECT_EQ(ruvotask_current_fevent_table(), nullptr);
        EXPECT_TRUE(ruvotask_cancel_current(ruvotask_push_current(tagCallTask::For([] { ADD_FAILURE(); }))));
        ruvotask_push_delay_current(tagCallTask::For([&] { ranAt = GetTickCount64(); }), 50, 0);
    });
    ASSERT_TRUE(WaitUntil([&] { return ranAt != 0; }));
    EXPECT_GE(ranAt - start, 50u);
}

TEST(Task, StopRunsEveryCallOfEveryThreadInItsOrderButNoDelayedOne) {
    constexpr int kThreads = 4, kCalls = 2000;
    CRefCountSafe owner;
    int next[kThreads] = {};
    {
        CRUVOTaskIO task(nullptr, 1, 1);
        EXPECT_EQ(task.GetName(), nullptr);
        task.Start();
        ruvotask_push_delay(&task, tagCallTask(&owner, 0, nullptr), kNever, 0);
        std::vector<std::jthread> threads;
        for (int& counter : next) {
            threads.emplace_back([&] {
                for (int i = 0; i < kCalls; ++i) {
                    ruvotask_push(&task, tagCallTask::For([&counter, i] { counter += counter == i; }));
                    ruvotask_cancel(&task, ruvotask_push_delay(&task, tagCallTask(&owner, 0, nullptr), kNever, 1));
                }
            });
        }
        threads.clear();
        EXPECT_TRUE(task.Stop());
        EXPECT_THAT(next, testing::Each(kCalls));
    }
    EXPECT_EQ(test::RefCount(owner), 1u);
}

TEST(Task, MayBeStoppedAndReleasedOnItsOwnThread) {
    const test::BaseLog log;
    auto* task = new CRUVOTaskIO("own", 1, 1);
    task->Start();
    const std::string id = std::to_string(RunOn(*task, GetCurrentThreadId));
    std::atomic<bool> mayRelease = false, drained = false;
    ruvotask_push(task, tagCallTask::For([&] {
                      EXPECT_TRUE(WaitUntil([&] { return mayRelease.load(); }));
                      EXPECT_TRUE(task->Stop());
                      task->Release();
                      ruvotask_push_current(tagCallTask::For([&] { drained = true; }));
                  }));
    mayRelease = true;
    EXPECT_TRUE(WaitUntil([&] { return log.Has("task: delete a Task[own][" + id + "]"); }));
    EXPECT_TRUE(drained);
}

TEST(Task, AStepThatIsHandedOverIsNeverLost) {
    CRUVOTaskBase task("steps", 1, 1);
    task.Start();
    std::atomic<DWORD> ranOn = 0;
    const tagCallTask step = tagCallTask::For([&] { ranOn = GetCurrentThreadId(); });
    ruvotask_hand_over(&task, step);
    RunOn(task, [&] {
        EXPECT_EQ(ranOn.exchange(0), GetCurrentThreadId());
        ruvotask_hand_over(&task, step);
        EXPECT_EQ(ranOn, GetCurrentThreadId());
    });
    task.Stop();
    ruvotask_hand_over(&task, step);
    EXPECT_EQ(ranOn, GetCurrentThreadId());
}

// Without polling, a call that an idle thread is not woken for would wait for ever: each thread here queues its next
// call only once the one before has run, so the thread goes idle again and again while calls come in.
TEST(Task, WithoutPollingAnIdleThreadWakesForEveryCallAndForDueOnes) {
    constexpr int kThreads = 4, kCalls = 300;
    CRUVOTaskIO task("woken", kRuvoTaskNoPolling, 1);
    task.Start();
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&] {
            for (int call = 0; call < kCalls; ++call) {
                const auto ran = std::make_shared<std::atomic<bool>>(false);
                ruvotask_push(&task, tagCallTask::For([ran] { *ran = true; }));
                ASSERT_TRUE(WaitUntil([&] { return ran->load(); })) << "call " << call;
            }
        });
    }
    threads.clear();
    std::atomic<bool> due = false;
    ruvotask_push_delay(&task, tagCallTask::For([&] { due = true; }), 50, 0);
    EXPECT_TRUE(WaitUntil([&] { return due.load(); }));
    EXPECT_TRUE(task.Stop());
}

TEST(Task, AnIOTaskPollsItsDescriptors) {
    const auto socket = test::PlainSocket::Udp();
    std::atomic<DWORD> firedOn = 0;
    CRUVOTaskIO task("io", 1, 1);
    task.Start();
    RunOn(task, [&] {
        const auto callback = [](ruvofevent_table*, uint64_t, uint32_t, void* out) {
            *static_cast<std::atomic<DWORD>*>(out) = GetCurrentThreadId();
        };
        ruvofevent_add(ruvotask_current_fevent_table(), socket.handle(), RUVOFEVENT_READ, RUVOFEVENT_READ, callback,
                       &firedOn, nullptr);
    });
    socket.SendTo(socket.Port(), "x");
    EXPECT_TRUE(WaitUntil([&] { return firedOn == task.GetThreadId(); }));
}

}  // namespace
