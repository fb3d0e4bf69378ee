/*
 * Checks that calls handed to another thread run in order, and that they are dropped once their
 * runner is gone. The tests of RuvoMainThread mix waiting and queued calls with messages taken by
 * other loops on the same thread, since a call must not be lost with the message that announces
 * it. Those of the runner and the task queue cover delays, exceptions and calls that outlive the
 * object that took them.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <future>

#include "capture/control/main_thread.h"
#include "capture/pipeline/capture_task_queue.h"
#include "tests/support/wait.h"

namespace {

using RUVO::BASE::CRuvoQueueRunner;
using testing::ElementsAre;

TEST(MainThread, RunsCallsInOrderAndItsOwnAtOnce) {
    RuvoMainThread thread;
    ASSERT_TRUE(thread.Start() && thread.Start());
    std::vector<int> order;
    thread.RunAsync([&] { order.push_back(1); });
    thread.RunSync([&] {
        PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
        PostThreadMessageW(GetCurrentThreadId(), RuvoMainThread::kTaskMessage, 0, 0);
        // PostTask queues even on the thread itself, while RunSync and RunAsync run there at once,
        // so 2 and 3 come before this 4. Stop lets what is queued finish first.
        thread.PostTask([&] { order.push_back(4); });
        thread.RunSync([&] { order.push_back(2); });
        thread.RunAsync([&] { order.push_back(3); });
    });
    thread.Stop();
    EXPECT_THAT(order, ElementsAre(1, 2, 3, 4));
    EXPECT_FALSE(thread.IsRunning());
}

TEST(MainThread, ASynchronousCallDoesNotWaitForAThreadThatHasEnded) {
    RuvoMainThread thread;
    ASSERT_TRUE(thread.Start());
    thread.RunSync([] { PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0, 0); });
    // Has to return without running, for nobody is left to signal its end.
    thread.RunSync([] { ADD_FAILURE() << "ran after the end"; });
    thread.Stop();
}

// As a message box in a host's callback does: it waits for its user, then takes what has come meanwhile.
TEST(MainThread, CallsThatALoopOfACallbackTakesStillRunAndInOrder) {
    RuvoMainThread thread;
    ASSERT_TRUE(thread.Start());
    std::vector<int> order;
    std::atomic<bool> looping = false;
    std::atomic<bool> answered = false;
    std::atomic<bool> returned = false;
    thread.RunAsync([&] {
        looping = true;
        while (!answered) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        // Takes the messages that announce calls 2 and 3. A message posted to a thread has no
        // window, so DispatchMessageW does nothing with it, and the thread has to find the calls
        // without it. They may not run inside this loop either, since 1 is noted after it.
        for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) {
            DispatchMessageW(&message);
        }
        order.push_back(1);
        returned = true;
    });
    ASSERT_TRUE(test::WaitUntil([&] { return looping.load(); }));
    thread.RunAsync([&] { order.push_back(2); });
    thread.RunAsync([&] { order.push_back(3); });
    answered = true;
    ASSERT_TRUE(test::WaitUntil([&] { return returned.load(); }));
    thread.RunSync([&] { order.push_back(4); });
    thread.Stop();
    EXPECT_THAT(order, ElementsAre(1, 2, 3, 4));
}

struct PumpingContext {
    RuvoMainThread* thread;
    std::atomic<bool>* ran;
};

// On WM_APP it posts a call to its own thread and takes it at once, as a loop inside a sent message may.
LRESULT CALLBACK PostAndPump(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_APP) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    const auto& context = *reinterpret_cast<const PumpingContext*>(lParam);
    context.thread->PostTask([ran = context.ran] { *ran = true; });
    for (MSG taken; PeekMessageW(&taken, nullptr, 0, 0, PM_REMOVE);) {
        DispatchMessageW(&taken);
    }
    return 0;
}

TEST(MainThread, CallsThatALoopInsideASentMessageTakesStillRun) {
    RuvoMainThread thread;
    ASSERT_TRUE(thread.Start());
    HWND window = nullptr;
    thread.RunSync([&] {
        window = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PostAndPump));
    });
    ASSERT_NE(window, nullptr);
    std::atomic<bool> ran = false;
    PumpingContext context{&thread, &ran};
    // Returns only after PostAndPump, so by now the message for the posted call has been taken,
    // and the call itself must still run.
    SendMessageW(window, WM_APP, 0, reinterpret_cast<LPARAM>(&context));
    // Nothing else comes to the thread's queue that would wake its loop.
    EXPECT_TRUE(test::WaitUntil([&] { return ran.load(); }));
    // Only the thread that created a window can destroy it.
    thread.RunSync([&] { DestroyWindow(window); });
    thread.Stop();
}

TEST(QueueRunner, RunsInOrderAndSignalsAfterwards) {
    CRuvoQueueRunner runner;
    CRUVOTaskIO thread("test", 1, RUVOTHREAD_PRIORITY_NORMAL);
    std::vector<int> order;
    const auto done = std::make_shared<RuvoTaskCompletion>();
    const uint64_t start = GetTickCount64();
    runner.PostTask([&] { order.push_back(1); }, &thread);
    // Notes -1 if the completion was signalled before the call had finished.
    runner.PostTask([&] { order.push_back(done->IsDone() ? -1 : 2); }, &thread, 50, done);
    thread.Start();
    ASSERT_TRUE(test::WaitUntil([&] { return done->IsDone(); }));
    EXPECT_GE(GetTickCount64() - start, 50u);
    EXPECT_THAT(order, ElementsAre(1, 2));
}

TEST(QueueRunner, DropsAndFreesTheCallsThatOutliveIt) {
    CRUVOTaskIO thread("test", 1, RUVOTHREAD_PRIORITY_NORMAL);
    const auto captured = std::make_shared<int>();
    {
        CRuvoQueueRunner runner;
        EXPECT_EQ(runner.PostTask([captured] {}, nullptr), 0u);
        EXPECT_NE(runner.PostTask([captured] { ++*captured; }, &thread, -5), 0u);
    }
    // One owner is the test, the other the call still queued on the thread; the refused call has
    // let go of its copy.
    EXPECT_EQ(captured.use_count(), 2);
    thread.Start();
    thread.Stop();
    // The call found its runner gone: it was freed without running, so the value is still 0.
    EXPECT_EQ(*captured, 0);
    EXPECT_EQ(captured.use_count(), 1);
}

TEST(CaptureTaskQueue, RunsEveryChangeOnceAndInOrder) {
    CRuvoQueueRunner runner;
    std::vector<int> order;
    {
        IRuvoCaptureTaskQueue queue(&runner);
        auto failed = queue.AddTask([] { throw std::runtime_error("a change that throws"); });
        std::promise<void> nested;
        queue.AddTask([&, caller = GetCurrentThreadId()] {
            EXPECT_NE(GetCurrentThreadId(), caller);
            queue.AddTask([&] {
                order.push_back(2);
                nested.set_value();
            });
            order.push_back(1);
        });
        // Without this wait 3 could be queued before the running change has added 2.
        nested.get_future().wait();
        EXPECT_THROW(failed.get(), std::runtime_error);

        queue.AddTask([&] { order.push_back(3); });
        queue.Close();
        ASSERT_TRUE(test::WaitUntil([&] { return queue.HasClosed(); }));
        // A change added after the queue has closed is still carried out, at the latest by the end
        // of this block.
        queue.AddTask([&] { order.push_back(4); });
    }
    EXPECT_THAT(order, ElementsAre(1, 2, 3, 4));
}

}  // namespace
