#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>

#include "network/utilities/asyn_call.h"
#include "network/utilities/thread_model.h"
#include "tests/support/wait.h"
#include "xplatform/common/call_task.h"

namespace {

using namespace std::string_literals;
using test::WaitUntil;

class Worker : public CRUVOThreadModelBase {
public:
    ~Worker() override { Stop(); }

    bool Handled(const std::string& expected) {
        return WaitUntil([&] {
            const std::lock_guard lock(m_mutex);
            return m_handled == expected;
        });
    }

    std::atomic<DWORD> blockedThread = 0;  // The message "wait" blocks its thread until this is cleared.

private:
    void OnThreadMessage(const void* data, uint32_t length, uint64_t, uint64_t value) override {
        const std::string message(static_cast<const char*>(data), length);
        if (message == "wait") {
            blockedThread = GetCurrentThreadId();
            EXPECT_TRUE(WaitUntil([this] { return blockedThread == 0; }));
        } else {
            const std::lock_guard lock(m_mutex);
            m_handled += message + std::to_string(value);
        }
    }

    std::mutex m_mutex;
    std::string m_handled;
};

void Block(Worker& worker) {
    worker.Post("wait", 4, 0);
    ASSERT_TRUE(WaitUntil([&] { return worker.blockedThread != 0; }));
}

TEST(ThreadModel, AFourthWaitingMessageDisplacesTheOldest) {
    Worker worker;
    ASSERT_TRUE(worker.Start(1, 2));
    Block(worker);
    uint64_t value = 0;
    for (const std::string message : {"the oldest", "b", "cc", "d"}) {
        EXPECT_TRUE(worker.Post(message.data(), message.size(), ++value));
    }
    EXPECT_TRUE(worker.Start(3, 4)) << "changes nothing";
    EXPECT_FALSE(worker.Post("e", 0, 0) || worker.Post(nullptr, 1, 0));
    worker.blockedThread = 0;
    EXPECT_TRUE(worker.Handled("b2cc3d4"));
}

TEST(ThreadModel, EachStartDiscardsWhatWasPostedBefore) {
    Worker worker;
    bi_buffer header, body;
    header.assign("hdr", 3);
    EXPECT_FALSE(worker.PostWithHeader(body, header, 0));
    body.assign("body!", 5);
    std::string expected;
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(worker.Stop());
        worker.Post("lost", 4, 0);
        ASSERT_TRUE(worker.Start(0, 0));
        EXPECT_TRUE(worker.Wake());
        EXPECT_TRUE(worker.PostWithHeader(body, header, 7));
        EXPECT_TRUE(worker.Handled(expected += "\3\0\0\0hdrbody!7"s));
    }
}

TEST(ThreadModel, RunHandlesMessagesUntilStop) {
    Worker worker;
    worker.Run();
    worker.Start(0, 0);
    Block(worker);
    const std::jthread runner([&] { worker.Run(); });
    worker.Post("a", 1, 1);
    EXPECT_TRUE(worker.Handled("a1"));
    worker.blockedThread = 0;
    worker.Stop();
}

TEST(AsynCall, ACallRunsOnlyWhileItsOwnerLivesAndIsDestroyedOnce) {
    struct Call : CAsynCallObject {
        explicit Call(std::string& out)
            : CAsynCallObject([](CAsynCallObject* call, CRefCount*) { static_cast<Call*>(call)->trace += "ran "; }),
              trace(out) {}
        ~Call() override { trace += "destroyed "; }
        std::string& trace;
    };
    std::string trace;
    auto owner = std::make_unique<CAsynCall>();
    const auto queue = [&] {
        const auto argument = ruvo::ref_ptr<CAsynCallArg>::adopt(new CAsynCallArg);
        argument->call = std::make_unique<Call>(trace);
        CAsynCallProxy* proxy = owner->GetProxy();
        return tagCallTask(proxy, reinterpret_cast<uint64_t>(proxy), CAsynCallProxy::Dispatch, argument.get());
    };
    EXPECT_EQ(queue().Invoke(), 0u);
    EXPECT_EQ(std::exchange(trace, ""), "ran destroyed ");

    const tagCallTask late = queue();
    owner.reset();
    EXPECT_EQ(late.Invoke(), 0u);
    EXPECT_EQ(trace, "destroyed ");
}

}  // namespace
