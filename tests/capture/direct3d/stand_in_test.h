#pragma once

#include <gtest/gtest.h>

#include "tests/support/stand_ins/direct3d/control.h"

namespace test {

// Every test begins with a fresh stand-in, and must neither break its rules nor keep any of its objects.
class Direct3DStandInTest : public testing::Test {
protected:
    Direct3DStandInTest() { ResetDirect3DStandIn(); }
    ~Direct3DStandInTest() override { ExpectNothingHeld(); }

    void ExpectNothingHeld() const {
        EXPECT_EQ(gpu.misuses, 0);
        EXPECT_EQ(gpu.liveObjects, 0);
        EXPECT_EQ(gpu.eventHandlers, 0);
        EXPECT_EQ(gpu.sessionsEndedOnAnotherThread, 0);
    }

    Direct3DControl& gpu = *Direct3DStandIn();
};

}  // namespace test
