#include "xplatform/common/timer.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/base_log.h"
#include "tests/support/tasks.h"
#include "tests/support/wait.h"

namespace {

using test::RunOn;
using test::WaitUntil;
using testing::ElementsAre;
using Ids = std::vector<uint32_t>;

constexpr uint32_t kAnHour = 3600000;

template <typename Base>
struct Handler : Base {
    using Base::Base;
    void OnTimer(uint32_t id) override {
        const auto copy = onTimer;  // It may destroy this object.
        copy(id);
    }
    std::function<void(uint32_t)> onTimer = [](uint32_t) {};
};

// The task is never started: the test runs each pass itself, which a timer with a lock allows.
class TimerPass : public testing::Test {
protected:
    TimerPass() {
        m_timer->onTimer = [this](uint32_t id) { m_fired.push_back(id); };
    }

    Ids Passes(int count) {
        while (count-- > 0) {
            m_task.ProcessQueue();
        }
        return std::exchange(m_fired, {});
    }

    Ids m_fired;
    CRUVOTaskBase m_task{"idle", 1, 1};
    std::unique_ptr<Handler<CRUVOTimer>> m_timer = std::make_unique<Handler<CRUVOTimer>>(true, &m_task);
};

TEST_F(TimerPass, FiresOnceOrOnEveryPassUntilKilled) {
    m_timer->SetTimer(0, 7, true);
    m_timer->SetTimer(0, 7, true);
    m_timer->SetTimer(0, 8, false);
    EXPECT_EQ(Passes(4), (Ids{7, 8, 8, 8}));
    m_timer->KillTimer(7);
    m_timer->KillTimer(8);
    EXPECT_EQ(Passes(2), Ids{});

    m_timer->SetTimer(0, 1, false);
    m_timer->SetTimer(0, 2, true);
    m_timer->KillTimer(kRuvoAllTimers);
    EXPECT_FALSE(m_task.ProcessQueue());
}

TEST_F(TimerPass, ACallThatIsDueInTheSamePassFiresNoKilledOrRearmedTimer) {
    const std::function<void()> changes[] = {
        [this] { m_timer->KillTimer(7); },
        [this] { m_timer->SetTimer(kAnHour, 7, true); },
        [this] { m_timer.reset(); },
    };
    for (const auto& change : changes) {
        const test::BaseLog log;
        m_timer->SetTimer(0, 7, false);
        ruvotask_push(&m_task, tagCallTask::For(change));
        EXPECT_EQ(Passes(2), Ids{});
        EXPECT_THAT(log.Lines(), ElementsAre("Timer: Timer not Exist [7]"));
    }
    EXPECT_EQ(test::RefCount(m_task), 1u);
}

TEST_F(TimerPass, AHandlerMayDestroyItsObject) {
    m_timer->onTimer = [this](uint32_t) { m_timer.reset(); };
    m_timer->SetTimer(0, 1, false);
    EXPECT_TRUE(m_task.ProcessQueue());
    EXPECT_EQ(m_timer, nullptr);
    EXPECT_FALSE(m_task.ProcessQueue());
}

TEST_F(TimerPass, OnlyAnotherTaskKillsTheTimers) {
    m_timer->SetTimer(0, 1, false);
    m_timer->SetTask(&m_task);
    EXPECT_EQ(Passes(1), Ids{1});
    m_timer->SetTask(nullptr);
    EXPECT_EQ(Passes(1), Ids{});
    EXPECT_EQ(test::RefCount(m_task), 1u);
}

TEST(Timer, WithoutALockItBindsTheCallersTaskAndRefusesOtherThreads) {
    CRUVOTaskBase task("timers", 1, 1);
    task.Start();
    RunOn(task, [] {});
    const test::BaseLog log;
    std::atomic<uint64_t> firedAt = 0;
    Handler<CRUVOTimer> timer;
    timer.onTimer = [&](uint32_t id) {
        EXPECT_EQ(id, 2u);
        EXPECT_TRUE(task.IsCurrentThread());
        firedAt = GetTickCount64();
    };
    const uint64_t start = GetTickCount64();
    timer.SetTimer(0, 1, true);
    RunOn(task, [&] { timer.SetTimer(40, 2, true); });
    timer.SetTimer(0, 3, true);

    EXPECT_TRUE(WaitUntil([&] { return firedAt != 0; }));
    EXPECT_GE(firedAt - start, 40u);
    EXPECT_THAT(log.Lines(),
                ElementsAre("Timer: SetTimer Fail, Task = NULL", "Timer: SetTimer fail, in other thread curthread[" +
                                                                     std::to_string(GetCurrentThreadId()) + "] != [" +
                                                                     std::to_string(task.GetThreadId()) + "]"));
    task.Stop();
}

TEST(Timer, ManyThreadsMayArmTimersOnSeveralTasks) {
    constexpr uint32_t kTimers = 800;
    CRUVOTaskBase even("even", 1, 1), odd("odd", 1, 1);
    CRUVOTaskBase* const tasks[] = {&even, &odd};
    even.Start();
    odd.Start();
    std::atomic<uint32_t> fired = 0;
    Handler<CRUVOTimer_MultiThread> timer;
    timer.onTimer = [&](uint32_t id) { fired += ruvotask_current() == tasks[id % 2]; };
    timer.SetTimer(nullptr, 0, 0, true);

    std::vector<std::jthread> threads;
    for (uint32_t first = 0; first < 4; ++first) {
        threads.emplace_back([&, first] {
            for (uint32_t id = first; id < kTimers; id += 4) {
                timer.SetTimer(tasks[1 - id % 2], kAnHour, id, false);
                timer.SetTimer(tasks[id % 2], 0, id, true);
            }
        });
    }
    threads.clear();
    EXPECT_TRUE(WaitUntil([&] { return fired >= kTimers; }));
    even.Stop();
    odd.Stop();
    EXPECT_EQ(fired, kTimers);
}

}  // namespace
