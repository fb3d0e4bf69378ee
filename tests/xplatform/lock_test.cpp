#include "xplatform/common/lock.h"

#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "tests/support/base_log.h"
#include "tests/support/wait.h"
#include "xplatform/common/event.h"
#include "xplatform/common/rwlock.h"

namespace {

using test::WaitUntil;

template <typename Work>
auto OnAnotherThread(Work work) {
    return std::async(std::launch::async, work).get();
}

TEST(Event, IsSignalledResetAndAwaited) {
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(ruvoevent_trywait(event));
    std::jthread signaller([event] { EXPECT_EQ(ruvoevent_signal(event), 0); });
    EXPECT_EQ(ruvoevent_wait(event), 0);
    EXPECT_TRUE(ruvoevent_trywait(event));
    signaller.join();
    EXPECT_EQ(ruvoevent_reset(event), 0);
    EXPECT_FALSE(ruvoevent_trywait(event));
    EXPECT_EQ(ruvoevent_destroy(event), 0);
}

TEST(Lock, GuardsKeepOtherThreadsOutForTheirScope) {
    auto* section = new CRITICAL_SECTION;
    ruvolock_init(section);
    const auto isFree = [section] {
        return OnAnotherThread([section] { return ruvolock_trylock(section) == 0 && ruvolock_unlock(section) == 0; });
    };
    {
        const ruvolock_guard guard(section);
        EXPECT_FALSE(isFree());
    }
    {
        const ruvolock_quiet_guard guard(section);
        EXPECT_FALSE(isFree());
    }
    EXPECT_TRUE(isFree());
    EXPECT_EQ(ruvolock_free(section), 0);
}

TEST(Lock, AMissingObjectIsReported) {
    const std::pair<int (*)(), const char*> cases[] = {
        {[] { return ruvoevent_destroy(nullptr); }, "event: destroy"},
        {[] { return ruvoevent_signal(nullptr); }, "event: signal"},
        {[] { return ruvoevent_reset(nullptr); }, "event: reset"},
        {[] { return ruvolock_free(nullptr); }, "lock: destroy"},
        {[] { return ruvolock_lock(nullptr); }, "lock: lock"},
        {[] { return ruvolock_unlock(nullptr); }, "lock: unlock"},
        {[] { return ruvolock_trylock(nullptr); }, "lock: trylock"},
        {[] { return ruvolock_rwdestroy(nullptr); }, "lock: destroy"},
        {[] { return ruvolock_rdlock(nullptr); }, "lock: rdlock"},
        {[] { return ruvolock_tryrdlock(nullptr); }, "lock: tryrdlock"},
        {[] { return ruvolock_wrlock(nullptr); }, "lock: wrlock"},
        {[] { return ruvolock_trywrlock(nullptr); }, "lock: tryrwlock"},
        {[] { return ruvolock_rwunlock(nullptr); }, "lock: unlock"},
    };
    for (const auto& [operation, name] : cases) {
        const test::BaseLog log;
        const ruvolock_quiet_guard silent(nullptr);
        errno = 0;
        EXPECT_EQ(operation(), EBADF) << name;
        EXPECT_EQ(errno, EBADF) << name;
        EXPECT_THAT(log.Lines(), testing::ElementsAre(std::string(name) + " illegal argument!"));
    }
    EXPECT_EQ(ruvoevent_wait(nullptr), EBADF);
}

class RwLock : public testing::Test {
protected:
    ~RwLock() override { EXPECT_EQ(ruvolock_rwdestroy(m_lock), 0); }

    bool OthersCanRead() {
        return OnAnotherThread([this] { return ruvolock_tryrdlock(m_lock) == 0 && ruvolock_rwunlock(m_lock) == 0; });
    }

    // Returns when the writer is waiting for the readers.
    std::jthread StartWriter(int (*take)(ruvolock_rwlock*) = ruvolock_wrlock) {
        std::jthread writer([this, take] {
            EXPECT_TRUE(WaitUntil([&] { return take(m_lock) == 0; }));
            m_written = true;
            ruvolock_rwunlock(m_lock);
        });
        EXPECT_TRUE(WaitUntil([this] { return m_written || !OthersCanRead(); }));
        return writer;
    }

    bool WriterGetsInSoon() {
        return WaitUntil([this] { return m_written.load(); }, std::chrono::milliseconds(50));
    }

    ruvolock_rwlock* const m_lock = ruvolock_rwcreate();
    std::atomic<bool> m_written = false;
};

TEST_F(RwLock, AWaitingWriterGoesBeforeNewReadersButNotNestedOnes) {
    for (const auto take : {ruvolock_wrlock, ruvolock_trywrlock}) {
        m_written = false;
        ASSERT_EQ(ruvolock_rdlock(m_lock), 0);
        EXPECT_TRUE(OthersCanRead());
        const std::jthread writer = StartWriter(take);
        const std::jthread lateReader([this] {
            ruvolock_rdlock(m_lock);
            EXPECT_TRUE(m_written);
            ruvolock_rwunlock(m_lock);
        });

        EXPECT_EQ(ruvolock_rdlock(m_lock), 0);
        ruvolock_rwunlock(m_lock);
        OnAnotherThread([this] { return ruvolock_rwunlock(m_lock); });  // Holds nothing.
        EXPECT_FALSE(WriterGetsInSoon());
        ruvolock_rwunlock(m_lock);
    }
}

TEST_F(RwLock, AWriterExcludesAllUntilItsOutermostUnlock) {
    ASSERT_EQ(ruvolock_wrlock(m_lock), 0);
    ASSERT_EQ(ruvolock_rdlock(m_lock), 0);
    ASSERT_EQ(ruvolock_wrlock(m_lock), 0);
    for (int holds = 3; holds > 0; --holds) {
        EXPECT_FALSE(OthersCanRead());
        EXPECT_EQ(OnAnotherThread([this] { return ruvolock_trywrlock(m_lock); }), EBUSY);
        ruvolock_rwunlock(m_lock);
    }
    EXPECT_TRUE(OthersCanRead());
}

TEST_F(RwLock, TheWrapperFreesItsReadWithTheOutermostUnlock) {
    ruvolock_reentry wrapper(m_lock);
    for (int i = 0; i < 3; ++i) {
        ruvolock_reentry_rdlock(&wrapper);
    }
    const std::jthread writer = StartWriter();
    ruvolock_reentry_unlock(&wrapper);
    ruvolock_reentry_unlock(&wrapper);
    EXPECT_FALSE(WriterGetsInSoon());
    ruvolock_reentry_unlock(&wrapper);
    EXPECT_EQ(ruvolock_reentry_leave(&wrapper), 0);
}

TEST_F(RwLock, ExclusionHoldsUnderContention) {
    constexpr int kWriter = 1000;
    std::atomic<int> inside = 0;
    std::atomic<int> violations = 0;
    const auto stay = [&](int weight) {
        const int others = inside.fetch_add(weight);
        violations += weight == kWriter ? others != 0 : others >= kWriter;
        SwitchToThread();
        inside -= weight;
    };
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 6; ++thread) {
        threads.emplace_back([&, thread] {
            for (int round = thread; round < 600; ++round) {
                const bool writes = round % 3 == 0;
                const bool tries = round % 5 == 0;
                const auto take = writes ? (tries ? ruvolock_trywrlock : ruvolock_wrlock)
                                         : (tries ? ruvolock_tryrdlock : ruvolock_rdlock);
                if (take(m_lock) != 0) {
                    continue;
                }
                if (round % 2 == 0) {
                    ruvolock_rdlock(m_lock);
                    ruvolock_rwunlock(m_lock);
                }
                stay(writes ? kWriter : 1);
                ruvolock_rwunlock(m_lock);
            }
        });
    }
    threads.clear();
    EXPECT_EQ(violations, 0);
}

}  // namespace
