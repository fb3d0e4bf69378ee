#pragma once

#include <gmock/gmock.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "network/sockets/net_address.h"
#include "network/sockets/socket_calls.h"
#include "tests/support/base_log.h"
#include "tests/support/loopback.h"
#include "tests/support/tasks.h"
#include "tests/support/wait.h"
#include "xplatform/common/fevent.h"

// A dual-stack datagram also goes to a NAT64 address, which must lead nowhere.
#define SKIP_WITHOUT_PRIVATE_NETWORK()               \
    if (!std::getenv("RUVO_TEST_PRIVATE_NETWORK")) { \
        GTEST_SKIP() << "needs a private network";   \
    }

namespace test {

using Texts = std::vector<std::string>;

// Stands in for one imported function, in this program's import slot through which the library calls Winsock, while
// it exists.
template <typename Function>
class Intercept {
public:
    Intercept(Function& slot, std::type_identity_t<Function> standIn) : m_slot(slot), m_real(slot) {
        DWORD previous;
        VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &previous);
        slot = standIn;
    }
    Intercept(const Intercept&) = delete;
    Intercept& operator=(const Intercept&) = delete;
    ~Intercept() { m_slot = m_real; }

    Function Real() const { return m_real; }

private:
    Function& m_slot;
    const Function m_real;
};

// What a sink has been told, for another thread to wait on.
class Events {
public:
    void Add(std::string event) {
        const std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }

    // Waits for at least `count` events, and takes all there are.
    Texts Take(size_t count = 0) {
        EXPECT_TRUE(WaitUntil([&] {
            const std::lock_guard lock(m_mutex);
            return m_events.size() >= count;
        }));
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_events, {});
    }

private:
    std::mutex m_mutex;
    Texts m_events;
};

// A running CRUVOTaskIO. The task stops before a test's sockets, which belong in a derived fixture, are destroyed.
class NetworkTest : public testing::Test {
protected:
    NetworkTest() {
        ruvonet_startup();
        m_task.Start();
    }

    void TearDown() override { m_task.Stop(); }

    template <typename Work>
    auto OnTask(Work work) {
        return RunOn(m_task, std::move(work));
    }

    // Lets the task poll often enough to report whatever has happened to its sockets.
    void Settle() {
        for (int pass = 0; pass < 10; ++pass) {
            OnTask([] {});
        }
    }

    uint32_t Registrations() {
        return OnTask([] { return ruvofevent_table_count(ruvotask_current_fevent_table()); });
    }

    // The near end is non-blocking and belongs to the caller.
    static SOCKET Connection(PlainSocket& peer) {
        auto [near_end, far_end] = PlainSocket::Pair();
        peer = std::move(far_end);
        ruvosocket_set_nodelay(peer.handle(), true);
        u_long on = 1;
        ioctlsocket(near_end.handle(), FIONBIO, &on);
        return near_end.Detach();
    }

    Events m_events;
    CRUVOTaskIO m_task{"network", 1, RUVOTHREAD_PRIORITY_NORMAL};
};

}  // namespace test
