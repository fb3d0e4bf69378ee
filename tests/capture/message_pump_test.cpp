#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "capture/win32/windows_runtime.h"
#include "tests/support/wait.h"

namespace {

constexpr UINT kQueuedBefore = WM_APP;
constexpr UINT kReposted = WM_APP + 1;
constexpr UINT_PTR kTimer = 1;
constexpr int kQueuedBeforeCount = 3;

// A window of the pumping thread whose messages never run dry until it is told to stop: as a timer whose handler takes
// longer than its period, a window that invalidates itself as it paints or a source that posts again for every event
// does.
struct EndlessSource {
    enum class Kind { Reposting, SlowTimer, Repainting };

    Kind kind;
    std::atomic<bool> going = true;
    std::atomic<int> queuedBeforeTaken = 0;
    std::atomic<int> endlessTaken = 0;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto& source = *reinterpret_cast<EndlessSource*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        switch (message) {
            case kQueuedBefore:
                ++source.queuedBeforeTaken;
                return 0;
            case kReposted:
                ++source.endlessTaken;
                if (source.going) {
                    PostMessageW(window, kReposted, 0, 0);
                }
                return 0;
            case WM_TIMER:
                ++source.endlessTaken;
                if (source.going) {
                    Sleep(2 * USER_TIMER_MINIMUM);
                } else {
                    KillTimer(window, kTimer);
                }
                return 0;
            case WM_PAINT:
                // Painted in part, and asking for more at once.
                ++source.endlessTaken;
                ValidateRect(window, nullptr);
                if (source.going) {
                    RedrawWindow(window, nullptr, nullptr, RDW_INTERNALPAINT);
                }
                return 0;
            default:
                return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    void Start(HWND window) {
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Procedure));
        for (int i = 0; i < kQueuedBeforeCount; ++i) {
            PostMessageW(window, kQueuedBefore, 0, 0);
        }
        switch (kind) {
            case Kind::Reposting:
                PostMessageW(window, kReposted, 0, 0);
                break;
            case Kind::SlowTimer:
                SetTimer(window, kTimer, USER_TIMER_MINIMUM, nullptr);
                Sleep(2 * USER_TIMER_MINIMUM);
                break;
            case Kind::Repainting:
                RedrawWindow(window, nullptr, nullptr, RDW_INTERNALPAINT);
                break;
        }
    }
};

// A message loop that a thread runs while it waits for the system's events must come back, whatever keeps posting to
// that thread, and must not leave behind what was waiting when it began.
TEST(PumpMessages, TakesWhatWasWaitingAndComesBackFromASourceThatNeverRunsDry) {
    using Kind = EndlessSource::Kind;
    for (const Kind kind : {Kind::Reposting, Kind::SlowTimer, Kind::Repainting}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EndlessSource source{kind};
        std::atomic<bool> returned = false;
        int takenByTheFirstPump = 0;
        std::thread pumping([&] {
            // Off the screen, and never active, so that it disturbs no other test.
            const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", nullptr, WS_POPUP, -200,
                                                -200, 10, 10, nullptr, nullptr, nullptr, nullptr);
            SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            source.Start(window);
            win32::PumpMessages();
            takenByTheFirstPump = source.queuedBeforeTaken;
            returned = true;
            while (source.going) {
                win32::PumpMessages();
            }
            DestroyWindow(window);
        });
        EXPECT_TRUE(test::WaitUntil([&] { return returned.load(); }));
        source.going = false;
        pumping.join();
        EXPECT_EQ(takenByTheFirstPump, kQueuedBeforeCount);
        EXPECT_GE(source.endlessTaken, 1);
    }
}

}  // namespace
