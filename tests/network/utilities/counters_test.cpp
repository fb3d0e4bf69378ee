#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "network/utilities/packet_flow_stat.h"
#include "network/utilities/throughput_counter.h"
#include "tests/support/base_log.h"

namespace {

using Period = PktFlowStat::Period;

TEST(ThroughputCounter, AveragesOverTheTimeSinceTheFirstBytes) {
    RUVOThroughputCounter counter;
    uint32_t start;
    uint64_t recent = 1;
    do {
        counter = {};
        start = GetTickCount();
        EXPECT_EQ(counter.GetRate(start, &recent) + recent, 0u) << "nothing added yet";
        counter.Add(600);
    } while (GetTickCount() != start);

    EXPECT_EQ(counter.GetRate(start, &recent), 0u);
    EXPECT_EQ(recent, 600u);
    counter.Add(400);
    EXPECT_EQ(counter.GetRate(start + 2000, &recent), 500u);
    EXPECT_EQ(recent, 400u);
    EXPECT_EQ(counter.GetRate(start + 4000, &recent), 250u);
    EXPECT_EQ(recent, 0u);
    EXPECT_EQ(counter.GetRate(start - 1, nullptr), 0u);
}

TEST(PacketFlow, CountsWithinTheWindowAndStartsAnewOutsideIt) {
    const struct {
        std::vector<uint32_t> sequences;
        Period current;
        Period last;
    } cases[] = {
        {{100, 101, 104}, {1, 5, 3}, {}},
        {{100, 101, 104, 101, 104}, {1, 5, 4}, {}},
        {{0xFFFFFFFE, 1, 0xFFFFFFFF}, {1, 4, 3}, {}},
        {{1001, 801}, {0, 1, 1}, {}},
        {{1001, 1002, 800}, {0, 1, 1}, {0, 2, 2}},
        {{1001, 3000}, {1, 2000, 2}, {}},
        {{1001, 1003, 3001, 3002}, {0, 2, 2}, {1, 3, 2}},
    };
    const test::BaseLog log;
    for (const auto& c : cases) {
        PktFlowStat stat;
        for (const uint32_t sequence : c.sequences) {
            stat.AddSeq(sequence);
        }
        EXPECT_EQ(stat.GetCurrent(), c.current) << c.sequences.back();
        EXPECT_EQ(stat.GetLast(), c.last) << c.sequences.back();
    }
    EXPECT_TRUE(log.Has("PktFlowStat: Reset PkgSeq(3001), delta(1), base(3000) (2|3|1)"));
}

TEST(PacketFlow, LatePacketsShrinkAndSplitGaps) {
    constexpr uint32_t kLast = 200;
    PktFlowStat stat;
    std::set<uint32_t> seen = {1, kLast};
    stat.AddSeq(1);
    stat.AddSeq(kLast);
    std::minstd_rand random;
    while (seen.size() < kLast) {
        const uint32_t sequence = 1 + random() % (kLast - 1);
        stat.AddSeq(sequence);
        seen.insert(sequence);
        const auto gaps = std::ranges::count_if(seen, [&](uint32_t s) { return s != kLast && !seen.contains(s + 1); });
        ASSERT_EQ(stat.GetCurrent(), (Period{uint32_t(gaps), kLast, uint32_t(seen.size())}));
    }
}

TEST(PacketFlow, ASnapshotGoesOnWhereAResetStartsAfresh) {
    PktFlowStat stat;
    stat.AddSeq(10);
    stat.AddSeq(13);
    stat.Snapshot();
    stat.AddSeq(11);
    stat.AddSeq(16);
    EXPECT_EQ(stat.GetLast(), (Period{1, 4, 2}));
    EXPECT_EQ(stat.GetCurrent(), (Period{1, 3, 1}));

    stat.Reset();
    stat.AddSeq(500);
    EXPECT_EQ(stat.GetCurrent(), (Period{0, 1, 1}));
    EXPECT_EQ(stat.GetLast(), (Period{1, 4, 2}));
}

}  // namespace
