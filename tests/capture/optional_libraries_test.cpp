#include "tests/support/host.h"
#include "tests/support/resource_counts.h"

namespace test {
namespace {

// The stand-ins beside this program take the place of system libraries that the capture loads when it needs them. Like
// some libraries of the system, each keeps memory that it does not give back when it is unloaded: the reserve of its
// C++ runtime for exceptions. This program does not load them itself.
TEST(OptionalLibraries, StayLoadedSoThatCyclesOfInitAndUninitKeepTheHeapSteady) {
    const TestWindow window;
    const auto cycle = [&] {
        Host host;
        ruvo_screencapture_set_target_window(window.hwnd());
        ruvo_screencapture_start_capture();
        host.FreshFrame();
    };
    cycle();
    const size_t before = HeapBytesInUse();
    constexpr int kCycles = 8;
    for (int i = 0; i < kCycles; ++i) {
        cycle();
    }
    constexpr size_t kLostByOneUnload = 64 << 10;
    EXPECT_LT(HeapBytesInUse(), before + kLostByOneUnload);
}

}  // namespace
}  // namespace test
