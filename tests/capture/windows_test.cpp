#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <thread>

#include "tests/support/host.h"

namespace test {
namespace {

constexpr RECT kRect{100, 100, 420, 340};

uint64_t KeyOf(HWND window) {
    return reinterpret_cast<uint64_t>(window);
}

class WindowTarget : public testing::Test {
protected:
    void Start(uint32_t mode = RUVO_WINDOW_MODE_AUTOMATIC) {
        ruvo_screencapture_set_target_window_mode(mode);
        ruvo_screencapture_set_target_window(window.hwnd());
        ruvo_screencapture_start_capture();
    }

    TestWindow window{{.rect = kRect}};
    Host host;
};

// Over the target's red quarter.
const WindowOptions kOverlap{.rect = {60, 60, 260, 220}, .colors = Solid(kGrey)};
constexpr Quarters kOverlapped{kGrey, kGreen, kBlue, kYellow};
constexpr Quarters kCovered{kBlack, kGreen, kBlue, kYellow};

TEST_F(WindowTarget, EachModeAndMethodTreatsAnOverlappingWindowItsOwnWay) {
    const ForeignWindow over(kOverlap);
    const struct {
        uint32_t mode;
        uint32_t method;
        Quarters expected;
    } cases[] = {
        {RUVO_WINDOW_MODE_AUTOMATIC, RUVO_WINDOW_METHOD_BY_MODE, kFourColors},
        {RUVO_WINDOW_MODE_SCREEN, RUVO_WINDOW_METHOD_BY_MODE, kOverlapped},
        {RUVO_WINDOW_MODE_CLIENT_AREA, RUVO_WINDOW_METHOD_BY_MODE, kFourColors},
        {RUVO_WINDOW_MODE_SCREEN_COVERED, RUVO_WINDOW_METHOD_BY_MODE, kCovered},
        {RUVO_WINDOW_MODE_SCREEN_COVERED, RUVO_WINDOW_METHOD_PRINT_WINDOW, kFourColors},
        {RUVO_WINDOW_MODE_SCREEN_COVERED, RUVO_WINDOW_METHOD_SCREEN, kOverlapped},
        {RUVO_WINDOW_MODE_SCREEN_COVERED, 99, kOverlapped},
        {RUVO_WINDOW_MODE_SCREEN_COVERED, RUVO_WINDOW_METHOD_BY_MODE, kCovered},
        {RUVO_WINDOW_MODE_UNOBSCURED, RUVO_WINDOW_METHOD_BY_MODE, kFourColors},
    };
    Start();
    for (const auto& [mode, method, expected] : cases) {
        ruvo_screencapture_set_target_window_mode(mode);
        ruvo_screencapture_set_capture_window_method(method);
        // A mode whose method is chosen by test prints repeats the last frame until a print has come, which on a busy
        // machine may take a few ticks.
        EXPECT_TRUE(host.Sees([&](const Frame& frame) {
            return frame.HasSize(320, 240) && frame.Shows(expected) && frame.IsOpaque();
        })) << "mode "
            << mode << ", method " << method;
    }
    EXPECT_THAT(host.events().errors, testing::IsEmpty());
}

TEST_F(WindowTarget, NotEvenTheFirstFrameShowsWhatIsToBeCovered) {
    const ForeignWindow over(kOverlap);
    host.onFrame = [](const Frame& frame) { EXPECT_TRUE(frame.Shows(kCovered)) << frame; };
    Start(RUVO_WINDOW_MODE_SCREEN_COVERED);
    host.FreshFrame();
    ruvo_screencapture_uninit();
}

TEST_F(WindowTarget, OwnAndCoverExcludedWindowsStayUncovered) {
    const TestWindow own(kOverlap);
    Start(RUVO_WINDOW_MODE_SCREEN_COVERED);
    EXPECT_TRUE(host.FreshFrame().Shows(kOverlapped));
    ruvo_screencapture_enable_exclude_same_process(true);
    EXPECT_TRUE(host.FreshFrame().Shows(kCovered));

    HWND allowed = own.hwnd();
    ruvo_screencapture_set_cover_excluded_windows(&allowed, 1, true);
    EXPECT_TRUE(host.FreshFrame().Shows(kOverlapped));
    ruvo_screencapture_set_cover_excluded_windows(&allowed, -1, true);
    EXPECT_TRUE(host.FreshFrame().Shows(kCovered));
}

TEST_F(WindowTarget, AFramedWindowGivesItsClientAreaOrAPartOfIt) {
    window.Destroy();
    const TestWindow framed({.rect = kRect, .style = WS_OVERLAPPEDWINDOW | WS_VISIBLE});
    RECT client;
    GetClientRect(framed.hwnd(), &client);
    ASSERT_LT(client.bottom, 240);
    ruvo_screencapture_set_target_window_mode(RUVO_WINDOW_MODE_CLIENT_AREA);
    ruvo_screencapture_set_target_window(framed.hwnd());
    ruvo_screencapture_set_capture_window_method(RUVO_WINDOW_METHOD_BITBLT);
    ruvo_screencapture_start_capture();
    const Frame whole = host.FreshFrame();
    EXPECT_TRUE(whole.HasSize((client.right + 1) & ~1, (client.bottom + 1) & ~1) && whole.Shows(kFourColors)) << whole;

    // The part is given in client coordinates in either mode.
    ruvo_screencapture_set_target_window_mode(RUVO_WINDOW_MODE_AUTOMATIC);
    ruvo_screencapture_set_target_window_rect(client.right / 2 - 20, client.bottom / 2 - 10, 40, 20);
    const Frame part = host.FreshFrame();
    EXPECT_TRUE(part.HasSize(40, 20) && part.Shows(kFourColors)) << part;

    // One that misses the window is ignored.
    ruvo_screencapture_set_target_window_rect(INT32_MAX - 10, 0, 10, 10);
    EXPECT_TRUE(host.FreshFrame().HasSize(320, 240));
}

TEST_F(WindowTarget, APartOfAnOverlappedWindowIsThatPart) {
    const ForeignWindow over(kOverlap);
    ruvo_screencapture_set_target_window_rect(140, 100, 40, 40);
    Start(RUVO_WINDOW_MODE_UNOBSCURED);
    const Frame frame = host.FreshFrame();
    EXPECT_TRUE(frame.HasSize(40, 40) && frame.Shows(kFourColors)) << frame;
}

TEST_F(WindowTarget, AWindowThatHasStoppedRespondingKeepsItsLastFrameAndDoesNotHoldUpUninit) {
    std::atomic<bool> freezing = false;
    std::atomic<bool> frozen = false;
    std::atomic<bool> uninitialised = false;
    std::jthread freezer;
    // Between two frames, so that no PrintWindow is under way, and once the window has been seen: until a method is
    // chosen, which may take a few ticks, the frames are black.
    host.onFrame = [&](const Frame& frame) {
        if (!frame.Shows(kFourColors) || freezing.exchange(true)) {
            return;
        }
        freezer = std::jthread([&] {
            window.Run([&] {
                frozen = true;
                EXPECT_TRUE(WaitUntil([&] { return uninitialised.load(); }));
            });
        });
        EXPECT_TRUE(WaitUntil([&] { return frozen.load(); }));
    };
    Start();
    ASSERT_TRUE(WaitUntil([&] { return frozen.load(); }));
    host.ForgetEvents();
    EXPECT_TRUE(host.FreshFrame().Shows(kFourColors));
    EXPECT_THAT(host.events().errors, testing::IsEmpty());
    ruvo_screencapture_uninit();
    uninitialised = true;
}

TEST_F(WindowTarget, AWindowThatCannotBeDrawnIsReportedOnceAndTakenFromTheScreen) {
    // Pure red is what a test capture takes for undrawn.
    window.SetColors(Solid(0xFF0000));
    Start();
    // Black until the test prints have ruled every print out, which may take a few ticks.
    EXPECT_TRUE(host.Sees(Solid(0xFF0000)));
    EXPECT_THAT(host.events().errors, testing::ElementsAre(RUVO_ERROR_NO_WINDOW_METHOD));
}

TEST_F(WindowTarget, EveryChangeOfTheWindowIsReported) {
    const auto reports = [&](uint32_t status, const std::function<void()>& change) {
        host.FreshFrame();
        host.ForgetEvents();
        change();
        EXPECT_TRUE(host.HearsStatus(status)) << "status " << status;
    };
    Start();
    ASSERT_TRUE(host.HearsStatus(RUVO_WINDOW_STATUS_SHOWN));

    constexpr RECT kMoved{200, 150, 600, 450};
    reports(RUVO_WINDOW_STATUS_MOVED, [&] { window.Move(kMoved); });
    EXPECT_TRUE(host.Sees([](const Frame& frame) { return frame.HasSize(400, 300) && frame.Shows(kFourColors); }));
    const WindowEvent move = host.events().moves.at(0);
    EXPECT_TRUE(move.window == window.hwnd() && EqualRect(&move.rect, &kMoved));

    std::optional<ForeignWindow> over;
    reports(RUVO_WINDOW_STATUS_RELATED_WINDOWS_APPEARED, [&] { over.emplace(WindowOptions{.rect = kRect}); });
    reports(RUVO_WINDOW_STATUS_RELATED_WINDOWS_GONE, [&] { over.reset(); });

    TestWindow other({.rect = {800, 100, 900, 200}});
    const auto activate = [](TestWindow& which) { which.Run([&] { SetForegroundWindow(which.hwnd()); }); };
    activate(other);
    reports(RUVO_WINDOW_STATUS_ACTIVATED, [&] { activate(window); });
    reports(RUVO_WINDOW_STATUS_DEACTIVATED, [&] { activate(other); });
    reports(RUVO_WINDOW_STATUS_HIDDEN, [&] { window.Show(SW_HIDE); });
    reports(RUVO_WINDOW_STATUS_SHOWN, [&] { window.Show(SW_SHOWNA); });
    reports(RUVO_WINDOW_STATUS_MAXIMIZED, [&] { window.Show(SW_MAXIMIZE); });
    reports(RUVO_WINDOW_STATUS_MINIMIZED, [&] { window.Show(SW_MINIMIZE); });
    reports(RUVO_WINDOW_STATUS_DESTROYED, [&] { window.Destroy(); });
    EXPECT_TRUE(host.HearsError(RUVO_ERROR_TARGET_LOST));
}

// The host hears of every new rectangle, also when the check reports another change first.
TEST_F(WindowTarget, AMoveThatComesWithAnotherChangeIsReported) {
    const auto reportsMove = [&](uint32_t status, const std::function<void()>& change) {
        host.FreshFrame();
        host.ForgetEvents();
        change();
        RECT rect{};
        GetWindowRect(window.hwnd(), &rect);
        EXPECT_TRUE(host.HearsStatus(status)) << "status " << status;
        EXPECT_TRUE(host.Hears([&](const Events& events) {
            return std::ranges::any_of(events.moves, [&](const WindowEvent& move) {
                return move.window == window.hwnd() && EqualRect(&move.rect, &rect);
            });
        })) << "status "
            << status;
    };
    Start();
    ASSERT_TRUE(host.HearsStatus(RUVO_WINDOW_STATUS_SHOWN));
    EXPECT_THAT(host.events().moves, testing::IsEmpty());

    reportsMove(RUVO_WINDOW_STATUS_MAXIMIZED, [&] { window.Show(SW_MAXIMIZE); });
    window.Show(SW_RESTORE);
    window.Show(SW_HIDE);
    ASSERT_TRUE(host.HearsStatus(RUVO_WINDOW_STATUS_HIDDEN));
    reportsMove(RUVO_WINDOW_STATUS_SHOWN, [&] {
        window.Move({200, 150, 600, 450});
        window.Show(SW_SHOWNA);
    });
}

// A record that a setter renews keeps its rectangle, and so the host hears of a move that the first check after the
// renewal sees, as it does of any other.
TEST_F(WindowTarget, AMoveRightAfterTheListIsSetAgainIsReported) {
    constexpr RECT kMoves[] = {{140, 120, 460, 360}, {180, 140, 500, 380}, {100, 100, 420, 340}};
    RuvoScreenCaptureWindowConfig config{3, window.hwnd(), nullptr, 0};
    std::atomic<const RECT*> move = nullptr;
    std::atomic<bool> renew = false;
    host.onFrame = [&](const Frame&) {
        if (const RECT* const to = move.exchange(nullptr)) {
            if (renew) {
                ruvo_screencapture_set_extra_target_windows_and_config(&config, 1, true);
                // Waits until the renewal is queued, so that it takes effect at the end of this tick.
                ruvo_screencapture_is_capturing();
            }
            window.Move(*to);
        }
    };
    ruvo_screencapture_set_extra_target_windows_and_config(&config, 1, true);
    ruvo_screencapture_start_capture();
    for (const bool renewed : {true, false}) {
        renew = renewed;
        for (const RECT& to : kMoves) {
            host.FreshFrame();
            host.ForgetEvents();
            move = &to;
            EXPECT_TRUE(host.Hears([&](const Events& events) {
                return std::ranges::any_of(events.moves, [&](const WindowEvent& moved) {
                    return moved.window == window.hwnd() && EqualRect(&moved.rect, &to);
                });
            })) << (renewed ? "renewed" : "kept")
                << ", to " << to.left << "," << to.top;
        }
    }
    // No callback that uses what this function holds comes after it.
    ruvo_screencapture_uninit();
}

// An id that the list gives another window begins anew: the difference between the two windows is no move.
TEST_F(WindowTarget, AnIdGivenAnotherWindowReportsNoMoveForIt) {
    const TestWindow elsewhere({.rect = {600, 300, 760, 420}});
    RuvoScreenCaptureWindowConfig config{3, window.hwnd(), nullptr, 0};
    ruvo_screencapture_set_extra_target_windows_and_config(&config, 1, true);
    ruvo_screencapture_start_capture();
    ASSERT_TRUE(host.HearsStatus(RUVO_WINDOW_STATUS_SHOWN));
    host.FreshFrame();
    host.ForgetEvents();

    config.hwnd = elsewhere.hwnd();
    ruvo_screencapture_set_extra_target_windows_and_config(&config, 1, true);
    EXPECT_TRUE(host.HearsStatus(RUVO_WINDOW_STATUS_SHOWN));
    // A tick after the check that saw the new window.
    host.FreshFrame();
    host.FreshFrame();
    EXPECT_THAT(host.events().moves, testing::IsEmpty());
}

TEST_F(WindowTarget, ANewTargetIsRestoredAndBroughtToTheFront) {
    window.Show(SW_SHOWMINNOACTIVE);
    ruvo_screencapture_activate_window_when_capturing(true);
    Start();
    EXPECT_TRUE(host.Sees(kFourColors));
    EXPECT_EQ(GetForegroundWindow(), window.hwnd());
}

// A window that answers the library's question whether it responds, and stops responding right after.
TEST_F(WindowTarget, ATargetThatStopsRespondingWhileItIsRestoredDoesNotHoldUpUninit) {
    static std::atomic<bool> frozen;
    static std::atomic<bool> released;
    static WNDPROC previous;
    frozen = false;
    released = false;
    window.Show(SW_SHOWMINNOACTIVE);
    window.Run([&] {
        previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            window.hwnd(), GWLP_WNDPROC,
            reinterpret_cast<LONG_PTR>(+[](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                if (message == WM_NULL && InSendMessage() && !frozen.exchange(true)) {
                    ReplyMessage(0);
                    EXPECT_TRUE(WaitUntil([] { return released.load(); }));
                    return 0;
                }
                return CallWindowProcW(previous, hwnd, message, wParam, lParam);
            })));
    });
    ruvo_screencapture_activate_window_when_capturing(true);
    Start();
    ASSERT_TRUE(WaitUntil([] { return frozen.load(); }));

    std::atomic<bool> uninitialised = false;
    std::jthread uninit([&] {
        ruvo_screencapture_uninit();
        uninitialised = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return uninitialised.load(); }, std::chrono::seconds(10)));
    released = true;
}

TEST_F(WindowTarget, TheLastDeliveredFrameIsRepeatedAlsoAfterFailedCaptures) {
    Start();
    for (uint32_t format : {RUVO_PIXEL_FORMAT_BGRA, RUVO_PIXEL_FORMAT_NV12}) {
        for (uint32_t width : {0, 160}) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", width " << width);
            ruvo_screencapture_set_capture_video_pixel_format(format);
            ruvo_screencapture_set_resolution(width, 120);
            window.SetColors(kFourColors);
            window.Move(kRect);
            window.Show(SW_SHOWNA);
            const Frame shown = host.FreshFrame();
            ASSERT_TRUE(shown.Shows(kFourColors));

            // All black fails, first on the surface as it is and then on a rebuilt one.
            window.SetColors(Solid(kBlack));
            for (const RECT& rect : {kRect, RECT{100, 100, 700, 600}}) {
                window.Move(rect);
                host.ForgetEvents();
                ASSERT_TRUE(host.Hears([](const Events& events) { return events.errors.size() >= 3; }));
            }
            window.Show(SW_HIDE);
            const Frame repeated = host.FreshFrame();
            EXPECT_TRUE(repeated.width() == shown.width() && repeated.data == shown.data) << repeated;
        }
    }
}

// A rectangle and a window listed under id 0 share their key, and so what the manager keeps of the last frame.
TEST_F(WindowTarget, AWindowNeverSeenGetsNoPictureOfTheRectangleBefore) {
    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_NV12);
    ruvo_screencapture_set_target_rect(nullptr, 100, 100, 320, 240);
    ruvo_screencapture_start_capture();
    ASSERT_TRUE(host.Sees(kFourColors));

    // All black fails, here on a surface rebuilt for the new size.
    window.SetColors(Solid(kBlack));
    ruvo_screencapture_set_target_rect(nullptr, 100, 100, 300, 200);
    host.ForgetEvents();
    ASSERT_TRUE(host.Hears([](const Events& events) { return events.errors.size() >= 3; }));

    RuvoScreenCaptureWindowConfig gone{
        .id = 0, .hwnd = nullptr, .cover_excluded_windows = nullptr, .cover_excluded_count = 0};
    ruvo_screencapture_set_extra_target_windows_and_config(&gone, 1, true);
    host.ForgetEvents();
    ASSERT_TRUE(host.Hears([](const Events& events) { return events.frames + events.errors.size() >= 3; }));
    EXPECT_EQ(host.events().frames, 0);
}

TEST_F(WindowTarget, AWindowNeverSeenIsBlackUntilItShows) {
    TestWindow hidden({.rect = {500, 100, 900, 400}, .colors = Solid(kGrey), .style = WS_POPUP});
    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_I420);
    ruvo_screencapture_set_resolution(200, 150);
    Start();
    ASSERT_TRUE(host.Sees(kFourColors));

    ruvo_screencapture_set_target_window(hidden.hwnd());
    const Frame black = host.FreshFrame();
    EXPECT_TRUE(black.HasSize(200, 150) && black.Shows(Solid(kBlack))) << black;
    EXPECT_EQ(black.format.pixel_format, uint32_t{RUVO_PIXEL_FORMAT_I420});

    hidden.Show(SW_SHOWNA);
    EXPECT_TRUE(host.Sees(Solid(kGrey)));
    EXPECT_THAT(host.events().errors, testing::Not(testing::Contains(RUVO_ERROR_NO_WINDOW_METHOD)));
}

TEST_F(WindowTarget, ANullWindowIsThePrimaryScreen) {
    ruvo_screencapture_set_target_window(nullptr);
    ruvo_screencapture_start_capture();
    EXPECT_TRUE(host.Sees([](const Frame& frame) {
        return frame.width() == GetSystemMetrics(SM_CXSCREEN) && frame.Shows(kRect, kFourColors);
    }));
}

class SeveralWindows : public WindowTarget {
protected:
    // The colour at the top left of each key's frames, over a few ticks.
    std::map<uint64_t, Color> ColorsByKey() {
        host.FreshFrame();
        host.FreshFrame();
        std::map<uint64_t, Color> colors;
        int frames = 0;
        EXPECT_TRUE(host.Sees([&](const Frame& frame) {
            colors[frame.key] = frame.At(10, 10);
            return ++frames == 6;
        }));
        return colors;
    }

    TestWindow second{{.rect = {500, 100, 700, 200}, .colors = Solid(kGreen)}};
};

TEST_F(SeveralWindows, ComeKeyedByHandleEachThroughTheOneScaler) {
    using testing::Pair;
    HWND windows[] = {window.hwnd(), second.hwnd(), window.hwnd()};
    const auto key = [&](int index) { return reinterpret_cast<uint64_t>(windows[index]); };
    ruvo_screencapture_set_extra_target_windows(windows, 3, true);
    ruvo_screencapture_set_resolution_mode(RUVO_RESOLUTION_MODE_STRETCH);
    ruvo_screencapture_set_resolution(64, 64);
    ruvo_screencapture_start_capture();
    EXPECT_THAT(ColorsByKey(), testing::UnorderedElementsAre(Pair(key(0), kRed), Pair(key(1), kGreen)));

    ruvo_screencapture_set_extra_target_windows(windows, 1, false);
    EXPECT_THAT(ColorsByKey(), testing::ElementsAre(Pair(key(1), kGreen)));
}

TEST_F(SeveralWindows, ComeKeyedByIdEachWithItsOwnCoverList) {
    using testing::Pair;
    const ForeignWindow over(kOverlap);
    HWND allowed = over.hwnd();
    RuvoScreenCaptureWindowConfig configs[] = {{7, window.hwnd(), nullptr, 5}, {-2, window.hwnd(), &allowed, 1}};
    ruvo_screencapture_set_target_window_mode(RUVO_WINDOW_MODE_SCREEN_COVERED);
    ruvo_screencapture_set_extra_target_windows_and_config(configs, 2, true);
    ruvo_screencapture_start_capture();
    EXPECT_THAT(ColorsByKey(), testing::ElementsAre(Pair(7, kBlack), Pair(0xFFFFFFFE, kGrey)));

    configs[0].hwnd = second.hwnd();
    ruvo_screencapture_set_extra_target_windows_and_config(configs, 1, true);
    ruvo_screencapture_set_extra_target_windows_and_config(configs + 1, 1, false);
    EXPECT_THAT(ColorsByKey(), testing::ElementsAre(Pair(7, kGreen)));
}

TEST_F(SeveralWindows, AFailedFrameEndsTheDeliveryOfItsTick) {
    // A copy that fails on every tick; a method still to be chosen would give black frames while its test prints are
    // late, as they may be on a busy machine.
    ruvo_screencapture_set_capture_window_method(RUVO_WINDOW_METHOD_BITBLT);
    window.SetColors(Solid(kBlack));
    RuvoScreenCaptureWindowConfig configs[] = {{1, window.hwnd(), nullptr, 0}, {2, second.hwnd(), nullptr, 0}};
    ruvo_screencapture_set_extra_target_windows_and_config(configs, 2, true);
    ruvo_screencapture_start_capture();
    ASSERT_TRUE(host.Hears([](const Events& events) { return events.errors.size() >= 3; }));
    EXPECT_EQ(host.events().frames, 0);
}

// A handle that never was a window reads as one that was destroyed: both are reported with every tick for as long as
// they stay in the list. The one that was seen keeps its last frame coming; the other has none, and fails in its place.
TEST_F(SeveralWindows, AGoneWindowAndAHandleThatIsNoWindowAreReportedWithEveryTick) {
    auto doomed = std::make_optional<TestWindow>(WindowOptions{.rect = {500, 300, 700, 400}, .colors = Solid(kBlue)});
    // Past every real handle in the order of the keys, so that its failure ends the delivery of no other target.
    const HWND noWindow = reinterpret_cast<HWND>(uintptr_t{0x7FFFFFFFFFFF0000});
    ASSERT_FALSE(IsWindow(noWindow));
    const HWND gone = doomed->hwnd();
    HWND windows[] = {window.hwnd(), gone, noWindow};
    std::mutex mutex;
    std::map<HWND, std::vector<Color>> colors;  // guarded by mutex
    host.onFrame = [&](const Frame& frame) {
        const std::scoped_lock lock(mutex);
        colors[reinterpret_cast<HWND>(frame.key)].push_back(frame.At(10, 10));
    };
    ruvo_screencapture_set_extra_target_windows(windows, 3, true);
    ruvo_screencapture_start_capture();
    ASSERT_TRUE(
        host.Sees([&](const Frame& frame) { return frame.key == uint64_t(gone) && frame.Shows(10, 10, kBlue); }));

    doomed.reset();
    host.FreshFrame();
    host.ForgetEvents();
    {
        const std::scoped_lock lock(mutex);
        colors.clear();
    }
    constexpr int kTicks = 10;
    int ticks = 0;
    ASSERT_TRUE(host.Sees([&](const Frame& frame) { return frame.key == uint64_t(windows[0]) && ++ticks == kTicks; }));

    // Each tick's reports come before its frames, and the failure of the handle that is no window after them.
    const Events events = host.events();
    for (const HWND lost : {gone, noWindow}) {
        EXPECT_GE(std::ranges::count_if(events.statuses,
                                        [&](const WindowEvent& status) {
                                            return status.window == lost &&
                                                   status.status == RUVO_WINDOW_STATUS_DESTROYED;
                                        }),
                  kTicks - 1);
    }
    EXPECT_TRUE(std::ranges::all_of(
        events.statuses, [](const WindowEvent& status) { return status.status == RUVO_WINDOW_STATUS_DESTROYED; }));
    EXPECT_GE(std::ranges::count(events.errors, RUVO_ERROR_TARGET_LOST), 2 * (kTicks - 1));
    EXPECT_GE(std::ranges::count(events.errors, RUVO_ERROR_CAPTURE_FAILED), kTicks - 1);
    const std::scoped_lock lock(mutex);
    EXPECT_GE(colors[gone].size(), size_t{kTicks - 1});
    EXPECT_THAT(colors[gone], testing::Each(kBlue));
    EXPECT_FALSE(colors.contains(noWindow));
}

// Frames per target in each second from the first frame on that came after Begin.
class FrameRates {
public:
    void Begin() {
        const std::scoped_lock lock(m_mutex);
        m_counts.clear();
        m_first.reset();
        m_seconds = 0;
    }

    void Count(const Frame& frame) {
        const auto now = std::chrono::steady_clock::now();
        const std::scoped_lock lock(m_mutex);
        if (!m_first) {
            m_first = now;
        }
        const auto second = static_cast<size_t>((now - *m_first) / std::chrono::seconds(1));
        std::vector<int>& counts = m_counts[frame.key];
        counts.resize(std::max(counts.size(), second + 1));
        ++counts[second];
        m_seconds = std::max(m_seconds.load(), second);
    }

    // Once frames have come in the second after them.
    [[nodiscard]] bool WaitForSeconds(size_t seconds) const {
        return WaitUntil([&] { return m_seconds >= seconds; });
    }

    std::map<uint64_t, std::vector<int>> Counts(size_t seconds) const {
        const std::scoped_lock lock(m_mutex);
        std::map<uint64_t, std::vector<int>> counts = m_counts;
        for (auto& [key, perSecond] : counts) {
            perSecond.resize(seconds);
        }
        return counts;
    }

private:
    mutable std::mutex m_mutex;  // guards all but m_seconds
    std::map<uint64_t, std::vector<int>> m_counts;
    std::optional<std::chrono::steady_clock::time_point> m_first;
    std::atomic<size_t> m_seconds = 0;  // since the first frame
};

constexpr uint32_t kSlowWindowFps = 30;    // a wait of 8 ms at most
constexpr DWORD kSlowWindowPrintMs = 100;  // far longer, and far shorter than the time-out of a hung window

// The two ways in which the capture prints a window: by the test prints that choose its method, and by the method
// fixed to PrintWindow.
constexpr struct {
    const char* name;
    uint32_t method;
} kPrintingMethods[] = {
    {"method to be chosen", RUVO_WINDOW_METHOD_BY_MODE},
    {"PrintWindow", RUVO_WINDOW_METHOD_PRINT_WINDOW},
};

// Captures a blue window that draws itself slowly, by the method, until its picture has come.
testing::AssertionResult StartCapturingSlowWindow(Host& host, const TestWindow& slow, uint32_t method) {
    ruvo_screencapture_set_fps(kSlowWindowFps);
    ruvo_screencapture_set_capture_window_method(method);
    ruvo_screencapture_set_target_window(slow.hwnd());
    ruvo_screencapture_start_capture();
    return host.Sees(Solid(kBlue));
}

// A window that answers, but takes longer to draw than the capture thread waits for it, is shown all the same: what it
// drew on one tick's errand is the frame of a later tick.
TEST(SlowWindow, IsShownAlthoughItDrawsForLongerThanTheCaptureWaits) {
    Host host;
    for (const auto& [name, method] : kPrintingMethods) {
        SCOPED_TRACE(name);
        TestWindow slow({.rect = kRect, .colors = Solid(kBlue), .printDelayMs = kSlowWindowPrintMs});
        EXPECT_TRUE(StartCapturingSlowWindow(host, slow, method));
        slow.SetColors(Solid(kGreen));
        EXPECT_TRUE(host.Sees(Solid(kGreen)));
        ruvo_screencapture_stop_capture();
    }
}

// The snapshot that the thumbnail listing has of the window.
bool HasSnapshot(HWND window) {
    uint32_t count = 0;
    ThumbnailWindowInfo* const list = ruvo_windowthumbnail_find_windows(&count);
    const auto found = std::ranges::find(std::span(list, count), window, &ThumbnailWindowInfo::hwnd);
    const bool has = found != std::span(list, count).end() && found->snapshot != nullptr;
    ruvo_windowthumbnail_free_windows(list, count);
    return has;
}

// What the host asks of a window once is carried out also while the capture prints that window, which it does nearly
// all the time: the call waits behind the print.
TEST(SlowWindow, HasWhatIsAskedOfItOnceCarriedOutWhileItIsPrinted) {
    constexpr int kTries = 4;
    Host host;
    TestWindow slow({.rect = kRect, .colors = Solid(kBlue), .printDelayMs = kSlowWindowPrintMs});
    TestWindow other({.rect = {800, 100, 900, 200}});
    const HWND window = slow.hwnd();
    const auto inFront = [](TestWindow& which) { which.Run([&] { SetForegroundWindow(which.hwnd()); }); };
    const struct {
        const char* name;
        int showFirst;
        std::function<void()> ask;
        std::function<bool()> carriedOut;
    } cases[] = {
        {"minimise", SW_SHOWNOACTIVATE,
         [&] { EXPECT_EQ(ruvo_windowthumbnail_show_source_window(window, RUVO_THUMBNAIL_SHOW_MINIMIZE), 1); },
         [&] { return IsIconic(window) != 0; }},
        {"maximise", SW_SHOWNOACTIVATE,
         [&] { EXPECT_EQ(ruvo_windowthumbnail_show_source_window(window, RUVO_THUMBNAIL_SHOW_MAXIMIZE), 1); },
         [&] { return IsZoomed(window) != 0; }},
        {"the target set again with activation", SW_SHOWMINNOACTIVE,
         [&] {
             ruvo_screencapture_activate_window_when_capturing(true);
             ruvo_screencapture_set_target_window(window);
         },
         [&] { return !IsIconic(window) && GetForegroundWindow() == window; }},
        {"a snapshot", SW_SHOWNOACTIVATE, [] {}, [&] { return HasSnapshot(window); }},
    };
    ASSERT_TRUE(StartCapturingSlowWindow(host, slow, RUVO_WINDOW_METHOD_PRINT_WINDOW));
    for (const auto& [name, showFirst, ask, carriedOut] : cases) {
        int times = 0;
        for (int tries = 0; tries < kTries; ++tries) {
            ruvo_screencapture_activate_window_when_capturing(false);
            slow.Show(SW_RESTORE);
            slow.Show(showFirst);
            inFront(other);
            // While the capture prints the window.
            ASSERT_TRUE(host.Sees([](const Frame&) { return true; }));
            ask();
            times += WaitUntil(carriedOut) ? 1 : 0;
        }
        EXPECT_EQ(times, kTries) << name;
    }
}

// Keeps the window's thread from answering from the moment a print of it is under way until released, and then runs
// `then` on that thread.
class PrintHolder {
public:
    explicit PrintHolder(
        TestWindow& window, std::function<void()> then = [] {})
        : m_thread([this, &window, then = std::move(then)] {
              window.Run([&] {
                  EXPECT_TRUE(WaitUntil([] { return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0; }));
                  m_printing = true;
                  EXPECT_TRUE(WaitUntil([&] { return m_released.load(); }));
                  then();
              });
          }) {}
    ~PrintHolder() { Release(); }

    [[nodiscard]] bool Holds() const {
        return WaitUntil([&] { return m_printing.load(); });
    }
    // Returns once `then` has run.
    void Release() {
        m_released = true;
        m_thread = {};
    }

private:
    std::atomic<bool> m_printing = false;
    std::atomic<bool> m_released = false;
    std::jthread m_thread;
};

// A restore that waits behind a print and begins only after the record that asked for it went, or no longer wants its
// window brought forward, does not bring the window to the front.
TEST_F(WindowTarget, ARestoreThatOutlastsItsTargetBringsNothingForward) {
    TestWindow other({.rect = {800, 100, 900, 200}});
    const struct {
        const char* name;
        std::function<void()> leave;
    } cases[] = {
        {"another target",
         [&] {
             ruvo_screencapture_set_target_window(other.hwnd());
             static_cast<void>(host.FreshFrame());
         }},
        // These keep the window's record, for a window setter that lists it again.
        {"a screen",
         [&] {
             ruvo_screencapture_set_target_screen(nullptr);
             static_cast<void>(host.FreshFrame());
         }},
        {"a rectangle",
         [&] {
             ruvo_screencapture_set_target_rect(nullptr, 0, 0, 320, 240);
             static_cast<void>(host.FreshFrame());
         }},
        {"activation turned off",
         [&] {
             ruvo_screencapture_activate_window_when_capturing(false);
             static_cast<void>(host.FreshFrame());
         }},
        {"uninit", [] { ruvo_screencapture_uninit(); }},
    };
    for (const auto& [name, leave] : cases) {
        SCOPED_TRACE(name);
        ruvo_screencapture_init();
        host.Listen();
        ruvo_screencapture_activate_window_when_capturing(false);
        ruvo_screencapture_set_capture_window_method(RUVO_WINDOW_METHOD_PRINT_WINDOW);
        other.Run([&] { SetForegroundWindow(other.hwnd()); });
        Start();
        ASSERT_TRUE(host.Sees(kFourColors));

        // Until the record is gone.
        PrintHolder holder(window);
        ASSERT_TRUE(holder.Holds());
        ruvo_screencapture_activate_window_when_capturing(true);
        ruvo_screencapture_set_target_window(window.hwnd());
        static_cast<void>(host.FreshFrame());
        leave();
        holder.Release();
        // Behind the restore, so that the restore has ended when it returns.
        ruvo_screencapture_init();
        EXPECT_EQ(ruvo_windowthumbnail_show_source_window(window.hwnd(), 0), 1);
        EXPECT_EQ(GetForegroundWindow(), other.hwnd());
        ruvo_screencapture_stop_capture();
    }
}

// A restore that can begin only after its deadline, when the window's thread is free again, leaves the window as the
// user has put it meanwhile; the next check restores it afresh.
TEST_F(WindowTarget, ARestoreThatComesTooLateLeavesWhatTheUserDidMeanwhile) {
    // As long as the one-off calls to a window wait for it.
    constexpr auto kRestoreDeadline = std::chrono::seconds(2);
    TestWindow other({.rect = {800, 100, 900, 200}});
    ruvo_screencapture_activate_window_when_capturing(false);
    ruvo_screencapture_set_capture_window_method(RUVO_WINDOW_METHOD_PRINT_WINDOW);
    other.Run([&] { SetForegroundWindow(other.hwnd()); });
    Start();
    ASSERT_TRUE(host.Sees(kFourColors));

    // The user minimises the window once its thread is free.
    PrintHolder holder(window, [&] { ShowWindow(window.hwnd(), SW_MINIMIZE); });
    ASSERT_TRUE(holder.Holds());
    ruvo_screencapture_activate_window_when_capturing(true);
    ruvo_screencapture_set_target_window(window.hwnd());
    static_cast<void>(host.FreshFrame());
    const auto handedOver = std::chrono::steady_clock::now();

    // The capture thread waits in the frame callback, so that no check hands over a fresh restore until it may.
    std::atomic<bool> hold = true;
    std::atomic<bool> held = false;
    host.onFrame = [&](const Frame&) {
        if (hold) {
            held = true;
            EXPECT_TRUE(WaitUntil([&] { return !hold.load(); }));
        }
    };
    EXPECT_TRUE(WaitUntil([&] { return held.load(); }));
    std::this_thread::sleep_until(handedOver + kRestoreDeadline);
    holder.Release();
    EXPECT_TRUE(WaitUntil([&] { return !IsHungAppWindow(window.hwnd()); }));
    // Behind the old restore, so that it has ended when this returns.
    EXPECT_EQ(ruvo_windowthumbnail_show_source_window(window.hwnd(), 0), 1);
    EXPECT_TRUE(IsIconic(window.hwnd()));
    EXPECT_NE(GetForegroundWindow(), window.hwnd());

    hold = false;
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(window.hwnd()) && GetForegroundWindow() == window.hwnd(); }));
    // No callback that uses what this function holds comes after it.
    ruvo_screencapture_uninit();
}

// One window listed under two ids, each with its own cover list, that takes longer to print than the capture waits:
// both ids get its pictures, whether its method is chosen by test prints or fixed.
TEST(SlowWindow, ListedUnderTwoIdsGivesBothItsPictures) {
    constexpr DWORD kPrintMs = 50;
    Host host;
    const TestWindow elsewhere({.rect = {800, 100, 900, 200}});
    for (const auto& [name, method] : kPrintingMethods) {
        SCOPED_TRACE(name);
        TestWindow slow({.rect = kRect, .colors = Solid(kBlue), .printDelayMs = kPrintMs});
        HWND allowed = elsewhere.hwnd();
        RuvoScreenCaptureWindowConfig configs[] = {{1, slow.hwnd(), nullptr, 0}, {2, slow.hwnd(), &allowed, 1}};
        ruvo_screencapture_set_fps(kSlowWindowFps);
        ruvo_screencapture_set_capture_window_method(method);
        ruvo_screencapture_set_extra_target_windows_and_config(configs, 2, true);
        ruvo_screencapture_start_capture();
        for (const Color color : {kBlue, kGreen}) {
            slow.SetColors(Solid(color));
            std::set<uint64_t> shown;
            EXPECT_TRUE(host.Sees([&](const Frame& frame) {
                if (frame.Shows(Solid(color))) {
                    shown.insert(frame.key);
                }
                return shown.size() == 2;
            })) << "colour "
                << std::hex << color;
        }
        ruvo_screencapture_stop_capture();
    }
}

// A print that was late when the capture stopped printing is not shown once it prints again: by then it is an old
// picture, which the screen's newer ones would seem to go back from.
TEST(SlowWindow, ShowsNoOldPrintWhenPrintingResumes) {
    constexpr int kFramesOfPrinting = 12;  // well past the switch and the first print that comes a tick late
    Host host;
    TestWindow slow({.rect = kRect, .colors = Solid(kBlue), .printDelayMs = kSlowWindowPrintMs});
    ASSERT_TRUE(StartCapturingSlowWindow(host, slow, RUVO_WINDOW_METHOD_PRINT_WINDOW));
    ruvo_screencapture_set_capture_window_method(RUVO_WINDOW_METHOD_SCREEN);
    slow.SetColors(Solid(kGreen));
    ASSERT_TRUE(host.Sees(Solid(kGreen)));
    ruvo_screencapture_set_capture_window_method(RUVO_WINDOW_METHOD_PRINT_WINDOW);
    int frames = 0;
    int old = 0;
    EXPECT_TRUE(host.Sees([&](const Frame& frame) {
        old += frame.Shows(Solid(kBlue)) ? 1 : 0;
        return ++frames >= kFramesOfPrinting && frame.Shows(Solid(kGreen));
    }));
    EXPECT_EQ(old, 0);
    ruvo_screencapture_stop_capture();
}

// A key that passes from a window whose print is still under way to another window gets that window's pictures at
// once: the print holds up the first window's errand thread, not the second's.
TEST(BusyWindow, HoldsUpNoWindowThatTakesItsKey) {
    Host host;
    TestWindow busy({.rect = kRect, .colors = Solid(kBlue)});
    const TestWindow next({.rect = {600, 300, 920, 540}, .colors = Solid(kGreen)});
    ruvo_screencapture_set_capture_window_method(RUVO_WINDOW_METHOD_PRINT_WINDOW);
    ruvo_screencapture_set_target_window(busy.hwnd());
    ruvo_screencapture_start_capture();
    ASSERT_TRUE(host.Sees(Solid(kBlue)));
    std::atomic<bool> held = false;
    std::atomic<bool> released = false;
    std::jthread holder([&] {
        busy.Run([&] {
            held = true;
            // For longer than the host waits for the other window's picture.
            static_cast<void>(WaitUntil([&] { return released.load(); }, 2 * kDeadline));
        });
    });
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
    // Begun after the thread stopped answering, so its print is still waiting for it.
    static_cast<void>(host.FreshFrame());
    ruvo_screencapture_set_target_window(next.hwnd());
    EXPECT_TRUE(host.Sees(Solid(kGreen)));
    released = true;
    holder = {};
    ruvo_screencapture_stop_capture();
}

// A window whose thread is busy is waited for no longer than a small part of the frame interval: whether its method is
// still to be chosen by test captures (of another program's window) or is fixed to PrintWindow (of a window of the
// host's), the other window keeps the frame rate, and so does the busy one, with its last frame. A wait of half a
// second on every tick would leave two frames a second.
TEST(BusyWindow, SlowsDownNoTargetOfTheList) {
    constexpr uint32_t kFps = 30;
    constexpr size_t kSeconds = 3;
    constexpr int kAtLeast = kFps / 2;  // of the five sixths wanted, with room for a loaded machine
    const struct {
        const char* name;
        uint32_t method;
        bool busyBeforeTheStart;
        bool ofAnotherProgram;
    } cases[] = {
        {"method to be chosen", RUVO_WINDOW_METHOD_BY_MODE, true, true},
        {"PrintWindow", RUVO_WINDOW_METHOD_PRINT_WINDOW, false, false},
    };
    const TestWindow answering({.rect = kRect});
    ForeignWindow foreign({.rect = {600, 300, 900, 500}, .colors = Solid(kGreen)});
    TestWindow local({.rect = {600, 520, 900, 700}, .colors = Solid(kBlue)});
    std::atomic<bool> localBusy = false;
    std::atomic<bool> localReleased = false;
    std::jthread localHolder;
    const auto stopAnswering = [&](bool ofAnotherProgram) {
        if (ofAnotherProgram) {
            return foreign.StopAnswering();
        }
        localBusy = false;
        localReleased = false;
        localHolder = std::jthread([&] {
            local.Run([&] {
                localBusy = true;
                static_cast<void>(WaitUntil([&] { return localReleased.load(); }));
            });
        });
        return WaitUntil([&] { return localBusy.load(); });
    };
    const auto key = [](HWND window) { return reinterpret_cast<uint64_t>(window); };
    Host host;
    FrameRates rates;
    host.onFrame = [&](const Frame& frame) { rates.Count(frame); };
    for (const auto& [name, method, busyBeforeTheStart, ofAnotherProgram] : cases) {
        SCOPED_TRACE(name);
        const HWND busy = ofAnotherProgram ? foreign.hwnd() : local.hwnd();
        ruvo_screencapture_set_fps(kFps);
        ruvo_screencapture_set_capture_window_method(method);
        HWND windows[] = {answering.hwnd(), busy};
        ruvo_screencapture_set_extra_target_windows(windows, 2, true);
        if (busyBeforeTheStart) {
            ASSERT_TRUE(stopAnswering(ofAnotherProgram));
        }
        ruvo_screencapture_start_capture();
        ASSERT_TRUE(host.Sees([&](const Frame& frame) { return frame.key == key(answering.hwnd()); }));
        if (!busyBeforeTheStart) {
            ASSERT_TRUE(host.Sees([&](const Frame& frame) { return frame.key == key(busy); }));
            ASSERT_TRUE(stopAnswering(ofAnotherProgram));
        }
        rates.Begin();
        ASSERT_TRUE(rates.WaitForSeconds(kSeconds));
        const auto counts = rates.Counts(kSeconds);
        foreign.AnswerAgain();
        localReleased = true;
        localHolder = {};
        ruvo_screencapture_stop_capture();

        std::cout << name << ":";
        for (const auto& [target, perSecond] : counts) {
            std::cout << (target == key(busy) ? " busy" : " answering");
            for (int frames : perSecond) {
                std::cout << ' ' << frames;
            }
        }
        std::cout << '\n';
        EXPECT_EQ(counts.size(), 2u);
        for (const auto& [target, perSecond] : counts) {
            EXPECT_THAT(perSecond, testing::Each(testing::Ge(kAtLeast))) << "window " << target;
        }
    }
}

// However many windows of the list take longer to print than the capture waits, together they hold up a tick no
// longer than one does, and every target keeps the frame rate.
TEST(SlowWindows, SlowDownNoTargetHoweverMany) {
    constexpr uint32_t kFps = 30;
    constexpr size_t kSeconds = 3;
    constexpr int kAtLeast = kFps / 2;  // of the five sixths wanted, with room for a loaded machine
    constexpr int kSlowWindows = 8;
    constexpr DWORD kPrintMs = 20;  // longer than the capture waits, shorter than the interval
    const TestWindow answering({.rect = kRect});
    std::vector<std::unique_ptr<TestWindow>> slow;
    std::vector<HWND> windows{answering.hwnd()};
    for (LONG i = 0; i < kSlowWindows; ++i) {
        const RECT rect{500 + 160 * (i % 4), 400 + 160 * (i / 4), 640 + 160 * (i % 4), 520 + 160 * (i / 4)};
        slow.push_back(std::make_unique<TestWindow>(
            WindowOptions{.rect = rect, .colors = Solid(kBlue), .printDelayMs = kPrintMs}));
        windows.push_back(slow.back()->hwnd());
    }
    Host host;
    FrameRates rates;
    host.onFrame = [&](const Frame& frame) { rates.Count(frame); };
    for (const auto& [name, method] : kPrintingMethods) {
        SCOPED_TRACE(name);
        ruvo_screencapture_set_fps(kFps);
        ruvo_screencapture_set_capture_window_method(method);
        ruvo_screencapture_set_extra_target_windows(windows.data(), static_cast<int32_t>(windows.size()), true);
        ruvo_screencapture_start_capture();
        ASSERT_TRUE(host.Sees([&](const Frame& frame) { return frame.key == KeyOf(answering.hwnd()); }));
        rates.Begin();
        ASSERT_TRUE(rates.WaitForSeconds(kSeconds));
        const auto counts = rates.Counts(kSeconds);
        ruvo_screencapture_stop_capture();

        std::cout << name << ", the fewest frames of a second:";
        EXPECT_EQ(counts.size(), windows.size());
        for (const auto& [target, perSecond] : counts) {
            std::cout << (target == KeyOf(answering.hwnd()) ? " answering " : " slow ") << std::ranges::min(perSecond);
            EXPECT_THAT(perSecond, testing::Each(testing::Ge(kAtLeast)))
                << (target == KeyOf(answering.hwnd()) ? "answering window" : "slow window");
        }
        std::cout << '\n';
    }
}

TEST(SlideShow, IsReportedOncePerTargetInLowerCase) {
    const struct {
        const wchar_t* editor;
        const wchar_t* editorClass;
        const wchar_t* player;
        const wchar_t* playerClass;
        const char* reportedPath;
    } cases[] = {
        {L"POWERPNT.EXE", L"PPTFrameClass", L"POWERPNT.EXE", L"screenClass", "\\powerpnt.exe"},
        {L"wps.exe", L"Editor", L"Wpp.exe", L"Player", "\\wpp.exe"},
    };
    for (const auto& programs : cases) {
        const ForeignWindow editor(
            {.title = L"Plan.ppt", .className = programs.editorClass, .style = WS_OVERLAPPEDWINDOW | WS_VISIBLE},
            programs.editor);
        const TestWindow unrelated({.rect = {900, 100, 1000, 200}, .title = L"a.ppt", .className = L"screenClass"});
        Host host;
        ruvo_screencapture_set_target_window_mode(RUVO_WINDOW_MODE_SCREEN);
        ruvo_screencapture_set_target_window(editor.hwnd());
        ruvo_screencapture_start_capture();
        host.FreshFrame();

        const ForeignWindow show(
            {.rect = {500, 100, 800, 300}, .title = L"Show PLAN.PPT", .className = programs.playerClass},
            programs.player);
        ASSERT_TRUE(host.Hears([](const Events& events) { return !events.slideShows.empty(); }));
        host.FreshFrame();
        const auto reports = host.events().slideShows;
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].hwnd, show.hwnd());
        EXPECT_STREQ(reports[0].title, "show plan.ppt");
        EXPECT_THAT(reports[0].process_path, testing::EndsWith(programs.reportedPath));
    }
}

std::map<HWND, RuvoScreenCaptureWindowItem> ListWindows(bool includeIconic) {
    uint32_t count = 99;
    RuvoScreenCaptureWindowItem* list = ruvo_screencapture_enum_window_list(includeIconic, &count);
    EXPECT_EQ(list == nullptr, count == 0);
    std::map<HWND, RuvoScreenCaptureWindowItem> windows;
    for (uint32_t i = 0; i < count; ++i) {
        windows[list[i].hwnd] = list[i];
    }
    ruvo_screencapture_free_window_list(list);
    return windows;
}

TEST(WindowList, HoldsWhatAUserWouldShare) {
    const ForeignWindow main({.title = L"Gr\u00FC\u00DFe"});
    const TestWindow longTitle({.title = std::wstring(300, L'x')});
    const TestWindow hidden({.style = WS_POPUP});
    TestWindow minimised;
    minimised.Show(SW_SHOWMINNOACTIVE);
    const struct {
        WindowOptions options;
        bool listed;
    } cases[] = {
        {{.title = L""}, true},
        {{.rect = {0, 0, 5, 200}}, true},
        {{.rect = {0, 0, 9, 9}}, false},
        {{.exStyle = WS_EX_TOOLWINDOW}, false},
        {{.style = WS_POPUP | WS_VISIBLE | WS_DISABLED}, false},
        {{.owner = longTitle.hwnd()}, false},
        {{.owner = hidden.hwnd()}, true},
    };
    for (const auto& entry : cases) {
        const TestWindow window(entry.options);
        EXPECT_EQ(ListWindows(false).contains(window.hwnd()), entry.listed) << "case " << &entry - cases;
    }
    auto windows = ListWindows(false);
    EXPECT_FALSE(windows.contains(hidden.hwnd()) || windows.contains(minimised.hwnd()));
    EXPECT_TRUE(ListWindows(true).contains(minimised.hwnd()));
    EXPECT_STREQ(windows[main.hwnd()].title,
                 "Gr\xC3\xBC\xC3\x9F"
                 "e");
    EXPECT_STREQ(windows[main.hwnd()].process_name, "window_process.exe");
    EXPECT_EQ(windows[longTitle.hwnd()].title, std::string(255, 'x'));

    RECT rect{};
    EXPECT_FALSE(ruvo_screencapture_get_window_rect(hidden.hwnd(), &rect) ||
                 ruvo_screencapture_get_window_rect(minimised.hwnd(), &rect) || rect.right != 0);
    EXPECT_TRUE(ruvo_screencapture_get_window_rect(main.hwnd(), &rect) && EqualRect(&rect, &kRect));
}

}  // namespace
}  // namespace test
