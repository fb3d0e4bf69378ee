#include "xplatform/common/process_exit.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

void ExitWhileTheDllIsBusy() {
    const FARPROC getBusy = GetProcAddress(LoadLibraryW(L"busy_at_exit.dll"), "GetBusy");
    reinterpret_cast<void (*)()>(reinterpret_cast<void*>(getBusy))();
    ExitProcess(ruvo_process_is_exiting() ? 1 : 42);
}

TEST(ProcessExit, CleanUpNeitherWaitsForKilledThreadsNorStopsLogging) {
    // Where the threads are when they die is a matter of chance.
    for (int round = 0; round < 8; ++round) {
        EXPECT_EXIT(ExitWhileTheDllIsBusy(), testing::ExitedWithCode(42), "cleaned up;logged last");
    }
}

}  // namespace
