#pragma once

#include <atomic>
#include <optional>
#include <set>
#include <string>

#include "tests/capture/direct3d/stand_in_test.h"
#include "tests/support/host.h"

namespace test {

// Each method sees other colours, so a frame tells which one captured it.
class Direct3DTest : public Direct3DStandInTest {
protected:
    static constexpr RECT kWindow{100, 100, 420, 340};
    static constexpr Quarters kOnScreen = Solid(kGrey);
    static constexpr Quarters kDuplicated{kBlue, kYellow, kRed, kGreen};
    static constexpr Quarters kCaptured = kFourColors;
    static constexpr Quarters kChanged{kGreen, kRed, kYellow, kBlue};

    Direct3DTest();
    ~Direct3DTest() override { SetCursorPos(1000, 1000); }

    static bool IsFromGdi(const Frame& frame) { return frame.Shows(kWindow, kOnScreen) || frame.Shows(kOnScreen); }

    // A new host, which allows the efficient methods.
    void Init();
    // Starts the capture and gives its very first frame.
    Frame Start();
    // Gives the first frame from now on that shows these colours; a new duplication or session sends its first image
    // only after a few frames.
    Frame FirstShowing(const Quarters& colors);
    // Over some fresh frames, which must all be GDI's, the attempts counted may rise by one a second at the most, as a
    // back-off that begins at one second allows.
    void ExpectGdiAndAtMostOneAttemptASecond(const std::atomic<int>& attempts);
    // Shows an arrow there, which must be over the window.
    void PointAt(int x, int y);

    // Fails the first call on the way to a picture, then the second, and so on, each in a capture of its own. GDI must
    // step in unless the call is `harmless`, and nothing may be left behind. After a single failure, `change` must
    // bring the method back. Gives the names of the calls.
    std::set<std::string> FailEachCallInTurn(HWND target, const std::function<void(const Quarters&)>& change,
                                             const std::set<std::string>& harmless);

    TestWindow window{{.rect = kWindow, .colors = kOnScreen}};
    std::optional<Host> host;
};

}  // namespace test
