#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/stress/arena.h"
#include "tests/support/test_window.h"

namespace stress {

// Opens, moves, resizes, minimises, restores and closes windows of this process and of another on a thread of its own,
// and tells the arena which are there.
class Churn {
public:
    Churn(Arena& arena, uint64_t seed);
    Churn(const Churn&) = delete;
    Churn& operator=(const Churn&) = delete;
    ~Churn();  // closes every window

private:
    void Run(uint64_t seed);
    void Step(Random& random);
    void Open(Random& random);
    void CloseOne(Random& random);
    void Change(Random& random);

    Arena& m_arena;
    std::vector<std::unique_ptr<test::TestWindow>> m_own;
    std::vector<std::unique_ptr<test::ForeignWindow>> m_foreign;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

}  // namespace stress
