#include "xplatform/common/fevent.h"

#include <gmock/gmock.h>

#include <functional>
#include <vector>

#include "tests/support/base_log.h"
#include "tests/support/loopback.h"
#include "tests/support/tasks.h"
#include "xplatform/common/clock.h"

namespace {

using test::PlainSocket;
using testing::ElementsAre;
using testing::IsEmpty;

struct Watcher {
    static void Callback(ruvofevent_table*, uint64_t, uint32_t events, void* context) {
        auto& self = *static_cast<Watcher*>(context);
        self.fired.push_back(events);
        self.then();
    }
    static void Release(ruvofevent_table*, uint64_t, void* context) { ++static_cast<Watcher*>(context)->releases; }

    std::vector<uint32_t> fired;
    int releases = 0;
    std::function<void()> then = [] {};
};

PlainSocket ReadableSocket() {
    PlainSocket socket = PlainSocket::Udp();
    socket.SendTo(socket.Port(), "x");
    EXPECT_TRUE(socket.Readable());
    return socket;
}

class FEvent : public testing::Test {
protected:
    int Add(SOCKET socket, Watcher& watcher, uint32_t events = RUVOFEVENT_READ, uint32_t persistent = RUVOFEVENT_READ) {
        return ruvofevent_add(&m_table, socket, events, persistent, Watcher::Callback, &watcher, Watcher::Release);
    }
    int AddOnce(SOCKET socket, Watcher& watcher, uint32_t timeoutMs, uint32_t events = RUVOFEVENT_READ) {
        return ruvofevent_addonce(&m_table, socket, events, Watcher::Callback, &watcher, timeoutMs, Watcher::Release);
    }
    int Pass() { return ruvofevent_dispatch(&m_table); }

    ruvofevent_table m_table;
    Watcher m_first, m_second;
};

TEST_F(FEvent, OnlyPersistentEventsFireAgain) {
    const PlainSocket a = ReadableSocket(), b = ReadableSocket();
    EXPECT_EQ(Pass(), 0);
    ASSERT_EQ(Add(a.handle(), m_first, RUVOFEVENT_READ | RUVOFEVENT_WRITE), 0);
    ASSERT_EQ(AddOnce(b.handle(), m_second, 0), 0);
    EXPECT_EQ(Pass(), 2);
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(ruvofevent_modify(&m_table, a.handle(), RUVOFEVENT_WRITE), 0);
    EXPECT_EQ(ruvofevent_remove(&m_table, a.handle(), RUVOFEVENT_READ), 0);
    EXPECT_EQ(m_first.releases, 0);
    EXPECT_EQ(Pass(), 1);

    EXPECT_THAT(m_first.fired, ElementsAre(6, 2, 4));
    EXPECT_THAT(m_second.fired, ElementsAre(2));
    EXPECT_EQ(m_first.releases, 1);
    EXPECT_EQ(m_second.releases, 1);
    EXPECT_EQ(ruvofevent_table_count(&m_table), 0u);
}

TEST_F(FEvent, RefusedChangesLeaveTheTableAlone) {
    const test::BaseLog log;
    EXPECT_EQ(Add(1, m_first, 0), EINVAL);
    EXPECT_EQ(AddOnce(1, m_first, 0, 0), EINVAL);
    EXPECT_EQ(ruvofevent_modify(&m_table, 1, RUVOFEVENT_READ), EBADF);
    EXPECT_EQ(ruvofevent_remove(&m_table, 1, RUVOFEVENT_READ), EBADF);
    for (SOCKET descriptor = 1; descriptor <= 64; ++descriptor) {
        ASSERT_EQ(Add(descriptor, m_first), 0);
    }
    EXPECT_EQ(Add(64, m_first), EEXIST);
    EXPECT_EQ(Add(65, m_first), ENOMEM);
    EXPECT_FALSE(ruvofevent_exist(&m_table, 65));
    EXPECT_THAT(log.Lines(),
                ElementsAre("fevent: add illegal argument!", "fevent: addonce illegal argument!",
                            "fevent: file not found!", "fevent: file aready existed!", "fevent: out of memory!"));

    ruvofevent_table_clear(&m_table);
    ruvofevent_table_clear(nullptr);
    EXPECT_FALSE(ruvofevent_exist(&m_table, 64));
    EXPECT_EQ(m_first.releases, 0);
}

TEST_F(FEvent, ARegistrationReplacedWithinAPassGetsNoStaleCallback) {
    const PlainSocket a = ReadableSocket(), b = ReadableSocket();
    const SOCKET early = std::min(a.handle(), b.handle());
    const SOCKET late = std::max(a.handle(), b.handle());
    Watcher replacement;
    m_first.then = [&] {
        ruvofevent_remove(&m_table, early, RUVOFEVENT_ALL);
        ruvofevent_remove(&m_table, late, RUVOFEVENT_ALL);
        AddOnce(late, replacement, 0);
    };
    Add(early, m_first);
    Add(late, m_second);

    EXPECT_EQ(Pass(), 1);
    EXPECT_THAT(m_second.fired, IsEmpty());
    EXPECT_THAT(replacement.fired, IsEmpty());
    EXPECT_EQ(Pass(), 1);
    EXPECT_THAT(replacement.fired, ElementsAre(RUVOFEVENT_READ));
    EXPECT_THAT((std::array{m_first.releases, m_second.releases, replacement.releases}), ElementsAre(1, 1, 1));
}

TEST_F(FEvent, DeadlinesCountWholeSecondsAndEndTheRegistrationUnlessItIsRearmed) {
    const auto seconds = [] {
        ruvo_timeval now;
        ruvo_gettimeofday(&now, nullptr);
        return now.seconds;
    };
    const PlainSocket a = PlainSocket::Udp(), b = PlainSocket::Udp();
    const uint32_t start = seconds();
    m_first.then = [&] {
        if (m_first.fired.size() == 1) {
            ruvofevent_modify(&m_table, a.handle(), RUVOFEVENT_READ);
        }
    };
    AddOnce(a.handle(), m_first, 999);
    AddOnce(b.handle(), m_second, 1000);
    Pass();
    EXPECT_EQ(m_first.releases, 0);
    Pass();
    EXPECT_THAT(m_first.fired, ElementsAre(RUVOFEVENT_TIMEOUT, RUVOFEVENT_TIMEOUT));
    EXPECT_EQ(m_first.releases, 1);

    ASSERT_TRUE(test::WaitUntil([&] { return Pass(), m_second.releases == 1; }));
    EXPECT_THAT(m_second.fired, ElementsAre(RUVOFEVENT_TIMEOUT));
    EXPECT_GT(seconds(), start);
}

TEST_F(FEvent, AClosedDescriptorIsReportedAndDoesNotStarveTheOthers) {
    PlainSocket closed = PlainSocket::Udp();
    const PlainSocket healthy = ReadableSocket();
    Add(closed.handle(), m_first);
    Add(healthy.handle(), m_second);
    closed.Close();

    EXPECT_EQ(Pass(), 1);
    EXPECT_THAT(m_first.fired, ElementsAre(RUVOFEVENT_EXCEPTION));
    EXPECT_EQ(m_first.releases, 1);
    EXPECT_EQ(Pass(), 1);
    EXPECT_THAT(m_second.fired, ElementsAre(RUVOFEVENT_READ));
}

TEST(FEventPump, HoldsItsObjectForAsLongAsTheRegistrationLasts) {
    struct Object : CRefCount {
        uint32_t fired = 0;
    } object;
    const auto handler = [](CRefCount* target, ruvofevent_table*, uint64_t, uint32_t fired) {
        static_cast<Object*>(target)->fired |= fired;
    };
    const PlainSocket a = ReadableSocket(), b = PlainSocket::Udp();
    CFEventPump pump;
    EXPECT_TRUE(pump.Add(a.handle(), RUVOFEVENT_READ, RUVOFEVENT_READ, handler, &object));
    EXPECT_TRUE(pump.AddOnce(b.handle(), RUVOFEVENT_READ, handler, &object, 1));
    EXPECT_FALSE(pump.AddOnce(a.handle(), RUVOFEVENT_READ, handler, &object, 0));
    EXPECT_TRUE(pump.Modify(a.handle(), RUVOFEVENT_WRITE));
    EXPECT_EQ(test::RefCount(object), 3u);

    EXPECT_EQ(ruvofevent_dispatch(pump.GetTable()), 2);
    EXPECT_EQ(object.fired, RUVOFEVENT_TIMEOUT | RUVOFEVENT_READ | RUVOFEVENT_WRITE);
    EXPECT_TRUE(pump.Remove(a.handle(), RUVOFEVENT_ALL));
    EXPECT_FALSE(pump.Remove(b.handle(), RUVOFEVENT_ALL));
    EXPECT_EQ(test::RefCount(object), 1u);
}

}  // namespace
