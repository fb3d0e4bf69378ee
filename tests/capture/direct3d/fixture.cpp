/*
 * Drives a capture against the simulated GPU and tells from a frame's colours whether the method
 * under test or GDI made it. The constructor sets up the GPU and its desktop before the first host
 * is made. The largest part fails each GPU call in turn, once and then for good, and checks the
 * fallback to GDI, the recovery and that no resources stay behind.
 */
#include "tests/capture/direct3d/fixture.h"

#include <future>

#include "tests/support/resource_counts.h"

namespace test {

Direct3DTest::Direct3DTest() {
    gpu.pointerMoves = true;
    gpu.rowAlignment = 256;
    gpu.acquisitionsBeforeImage = 2;
    ShowOnDuplicatedDesktop(kDuplicated);
    Init();
}

void Direct3DTest::Init() {
    // The previous host, if there is one, is destroyed before the new one is built, so two never
    // overlap.
    host.emplace();
    ruvo_screencapture_enable_efficient_way_when_capturing_screen(true);
}

Frame Direct3DTest::Start() {
    // Shared with the callback, which stays installed after this function returns, even when the
    // wait has timed out. A promise takes only one value, hence the flag that lets just the first
    // frame through.
    const auto promise = std::make_shared<std::promise<Frame>>();
    std::future<Frame> first = promise->get_future();
    host->onFrame = [promise, waiting = true](const Frame& frame) mutable {
        if (std::exchange(waiting, false)) {
            promise->set_value(frame);
        }
    };
    ruvo_screencapture_start_capture();
    if (first.wait_for(kDeadline) != std::future_status::ready) {
        ADD_FAILURE() << "no frame came";
        return {};
    }
    return first.get();
}

Frame Direct3DTest::FirstShowing(const Quarters& colors) {
    Frame found;
    EXPECT_TRUE(host->Sees([&](const Frame& frame) {
        found = frame;
        return frame.Shows(colors);
    }));
    return found;
}

void Direct3DTest::ExpectGdiAndAtMostOneAttemptASecond(const std::atomic<int>& attempts) {
    constexpr int kFrames = 45;
    const int before = attempts;
    const ULONGLONG start = GetTickCount64();
    for (int frame = 0; frame < kFrames; ++frame) {
        EXPECT_TRUE(IsFromGdi(host->FreshFrame()));
    }
    // Rounded down, with one attempt added for a back-off that runs out early in the span: 2.6
    // seconds allow 3 attempts.
    const auto seconds = static_cast<int>((GetTickCount64() - start) / 1000);
    EXPECT_LE(attempts - before, seconds + 1);
}

void Direct3DTest::PointAt(int x, int y) {
    SetCursorPos(x, y);
    window.Run([this] {
        SetForegroundWindow(window.hwnd());
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    });
}

std::set<std::string> Direct3DTest::FailEachCallInTurn(HWND target, const std::function<void(const Quarters&)>& change,
                                                       const std::set<std::string>& harmless) {
    std::set<std::string> calls;
    // Whether the first frame came before the n-th call did.
    const auto runsThrough = [&](int n, bool lasting) {
        Init();
        if (target) {
            ruvo_screencapture_set_target_window(target);
        }
        change(kCaptured);
        // Armed only after the host and the picture are set up, so that n counts from the start of
        // the capture.
        lasting ? gpu.faults.FailFromCall(n) : gpu.faults.FailCall(n);
        // The method's picture may come some frames after the start, and the failure with it.
        const char* call = nullptr;
        Frame first;
        ruvo_screencapture_start_capture();
        EXPECT_TRUE(host->Sees([&](const Frame& frame) {
            call = gpu.faults.failed();
            first = frame;
            // A window whose method GDI is still choosing by test prints, which on a busy machine may take a few ticks
            // to come, is black until then.
            return !(target && frame.Shows(Solid(kBlack))) && (call || frame.Shows(kCaptured));
        }));
        SCOPED_TRACE(testing::Message() << "call " << n << ", " << call << (lasting ? ", for good" : ", once"));
        // The picture came before call n was reached, so the sweep has passed the last call: with
        // four calls on the way, n = 5 ends it. The fault is still armed and has to be cleared.
        if (!call) {
            EXPECT_TRUE(first.Shows(kCaptured)) << first;
            gpu.faults.Reset();
            host.reset();
            return true;
        }
        calls.insert(call);
        const bool isHarmless = harmless.contains(call);
        EXPECT_TRUE(IsFromGdi(first) || (isHarmless && first.Shows(kCaptured))) << first;
        change(kChanged);
        if (lasting) {
            EXPECT_TRUE(isHarmless || IsFromGdi(host->FreshFrame()));
        } else {
            EXPECT_TRUE(host->Sees(kChanged));
        }
        EXPECT_THAT(host->events().errors, testing::IsEmpty());
        // The host goes first, since what it still holds would otherwise count as left behind.
        host.reset();
        ExpectNothingHeld();
        return false;
    };

    const auto sweep = [&](bool lasting) {
        // A failed expectation also ends the sweep, as later rounds would mostly repeat it.
        for (int n = 1; !runsThrough(n, lasting) && !HasFailure(); ++n) {
        }
    };

    // Some handles are made only once, such as a lock's when it is first contended. A leak grows with every sweep.
    constexpr int kSweepsToSettle = 4;
    sweep(false);
    for (int again = 0;; ++again) {
        // Counted anew before each sweep, so handles made once weigh on one round only. One
        // settled round is enough; the fifth that does not settle is reported as a leak.
        const ResourceCounts before = ResourceCounts::Now();
        sweep(true);
        if (SettlesWithin(before)) {
            break;
        }
        if (again == kSweepsToSettle) {
            ADD_FAILURE() << "a sweep left " << ResourceCounts::Now() << ", against " << before << " before it";
            break;
        }
    }
    return calls;
}

}  // namespace test
