/*
 * Drives the screen capture library for a test and collects what it reports. The constructor sets
 * the options and registers callbacks that get this object as their context pointer; they store
 * events and frames under m_mutex. A test waits in one of two ways: Sees is woken by a matching
 * frame as it arrives, while Hears polls copies of the collected events. There is one slot for an
 * awaited condition, so only one Sees may run at a time.
 */
#include "tests/support/host.h"

#include <algorithm>

namespace test {

// Every option here is set explicitly, so that a test depends neither on defaults nor on what an
// earlier test chose.
Host::Host() {
    ruvo_screencapture_init();
    ruvo_screencapture_set_fps(60);
    ruvo_screencapture_set_timestamp_offset(0);
    ruvo_screencapture_set_resolution_mode(RUVO_RESOLUTION_MODE_FIT);
    ruvo_screencapture_set_capture_video_pixel_format(RUVO_PIXEL_FORMAT_BGRA);
    ruvo_screencapture_set_cursor_visible(false);
    ruvo_screencapture_set_cursor_extent(RUVO_CURSOR_EXTENT_EVERYWHERE);
    ruvo_screencapture_enable_click_animation(false);
    ruvo_screencapture_activate_window_when_capturing(false);
    ruvo_screencapture_set_target_window_mode(RUVO_WINDOW_MODE_AUTOMATIC);
    ruvo_screencapture_set_capture_window_method(RUVO_WINDOW_METHOD_BY_MODE);
    ruvo_screencapture_set_cover_excluded_windows(nullptr, 0, false);
    ruvo_screencapture_enable_exclude_same_process(false);
    ruvo_screencapture_enable_efficient_way_when_capturing_screen(false);
    Listen();
}

// The callbacks hold a bare pointer to this object, so the library is shut down here, while the
// mutex and the events still exist.
Host::~Host() {
    ruvo_screencapture_uninit();
}

// Static with a context pointer, so that lambdas without captures, which convert to plain function
// pointers, can call it. The change runs under the lock and must not call a method that takes it
// again, such as events().
void Host::Record(void* host, const std::function<void(Events&)>& change) {
    auto& self = *static_cast<Host*>(host);
    const std::lock_guard lock(self.m_mutex);
    change(self.m_events);
}

void Host::Listen() {
    using Format = const RuvoVideoFrameFormat*;
    // The generic key lets one lambda convert to both callback types.
    const auto onKeyedFrame = [](const uint8_t* data, uint32_t length, Format format, uint64_t time, uint32_t scale,
                                 auto key, void* host) {
        static_cast<Host*>(host)->OnFrame(data, length, *format, time, scale, key);
    };
    ruvo_screencapture_reg_mutiple_captured_frame_available_notify(onKeyedFrame, this);
    ruvo_screencapture_reg_mutiple_window_captured_frame_available_notify(onKeyedFrame, this);
    ruvo_screencapture_reg_captured_frame_available_notify(
        [](const uint8_t* data, uint32_t length, Format format, uint64_t time, uint32_t scale, void* host) {
            static_cast<Host*>(host)->OnFrame(data, length, *format, time, scale, 0);
        },
        this);
    ruvo_screencapture_reg_capture_error_notify(
        [](uint32_t code, void* host) { Record(host, [&](Events& events) { events.errors.push_back(code); }); }, this);
    ruvo_screencapture_reg_captured_window_status_change_notify(
        [](uint32_t status, HWND window, const RECT* rect, void* host) {
            if (status != RUVO_WINDOW_STATUS_UNCHANGED) {
                Record(host, [&](Events& events) { events.statuses.push_back({status, window, *rect}); });
            }
        },
        this);
    ruvo_screencapture_reg_captured_window_moved_notify(
        [](HWND window, int32_t left, int32_t top, int32_t right, int32_t bottom, void* host) {
            const WindowEvent move{RUVO_WINDOW_STATUS_MOVED, window, {left, top, right, bottom}};
            Record(host, [&](Events& events) { events.moves.push_back(move); });
        },
        this);
    ruvo_screencapture_reg_capture_dwm_composition_change_notify(
        [](uint8_t value, void* host) { Record(host, [&](Events& events) { events.compositions.push_back(value); }); },
        this);
    ruvo_screencapture_reg_capture_process_window_change_notify(
        [](uint32_t code, const RuvoScreenCaptureProcessWindowInfo* info, void* host) {
            EXPECT_EQ(code, uint32_t{RUVO_PROCESS_WINDOW_SLIDE_SHOW});
            Record(host, [&](Events& events) { events.slideShows.push_back(*info); });
        },
        this);
}

void Host::OnFrame(const uint8_t* data, uint32_t length, const RuvoVideoFrameFormat& format, uint64_t time,
                   uint32_t timeScale, uint64_t key) {
    // A failed ASSERT returns from this method, so an inconsistent frame is neither copied nor
    // counted, and no waiting test sees it.
    ASSERT_TRUE(IsConsistent(format, length))
        << format.width << " x " << format.height << " in format " << format.pixel_format << ", " << length << " bytes";
    EXPECT_EQ(timeScale, 1000u);
    Frame frame{{data, data + length}, format, time, key};
    // Called before the lock is taken, so the handler may use events() and the like.
    if (onFrame) {
        onFrame(frame);
    }
    const std::lock_guard lock(m_mutex);
    ++m_events.frames;
    if (m_awaited) {
        m_lastFrame = std::move(frame);
        // The condition runs on the delivering thread with the lock held, so it must not lock this
        // object again. Clearing the pointer tells Sees of the match and keeps later frames away
        // from the condition.
        if ((*m_awaited)(m_lastFrame)) {
            m_awaited = nullptr;
            m_matched.notify_all();
        }
    }
}

// Only frames that arrive after the call count. The pointer to the caller's condition is cleared
// under the lock on both ways out, so no callback can use it after the return. Emptying the last
// frame first makes a failure show 0 x 0 when none came.
testing::AssertionResult Host::Sees(const FrameCondition& condition) {
    std::unique_lock lock(m_mutex);
    m_lastFrame = {};
    m_awaited = &condition;
    if (m_matched.wait_for(lock, kDeadline, [this] { return !m_awaited; })) {
        return testing::AssertionSuccess();
    }
    m_awaited = nullptr;
    return testing::AssertionFailure() << "the last frame was " << m_lastFrame << "; the last error was "
                                       << (m_events.errors.empty() ? "none" : std::to_string(m_events.errors.back()));
}

testing::AssertionResult Host::Sees(const Quarters& colors) {
    return Sees([&](const Frame& frame) { return frame.Shows(colors); });
}

Frame Host::FreshFrame() {
    // This call waits until the earlier ones have been queued. They are applied after the tick under way, or the next.
    ruvo_screencapture_is_capturing();
    constexpr int kTicksToSkip = 2;
    int seen = 0;
    Frame fresh;
    // Frames 1 and 2 are passed over and the third is returned. At the deadline the test is marked
    // as failed and the result is an empty frame.
    EXPECT_TRUE(Sees([&](const Frame& frame) {
        if (++seen > kTicksToSkip) {
            fresh = frame;
        }
        return seen > kTicksToSkip;
    }));
    return fresh;
}

// A copy, so that callers can examine it without the lock while callbacks go on adding.
Events Host::events() const {
    const std::lock_guard lock(m_mutex);
    return m_events;
}

// Unlike Sees, it also accepts what was heard before the call, back to the last ForgetEvents.
bool Host::Hears(const std::function<bool(const Events&)>& condition) const {
    return WaitUntil([&] { return condition(events()); });
}

bool Host::HearsError(uint32_t code) const {
    return Hears([=](const Events& events) { return std::ranges::count(events.errors, code) != 0; });
}

// Searches the reports of the status callback only; those of the moved callback are in
// events.moves.
bool Host::HearsStatus(uint32_t status) const {
    return Hears(
        [=](const Events& events) { return std::ranges::count(events.statuses, status, &WindowEvent::status); });
}

// Resets the frame count too. Call it before the action whose events are awaited, or an earlier
// event may satisfy Hears at once.
void Host::ForgetEvents() {
    Record(this, [](Events& events) { events = {}; });
}

}  // namespace test
