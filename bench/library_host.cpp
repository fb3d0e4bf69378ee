/*
 * Runs one capture at a time through the library's C interface and turns its frame callbacks into
 * a list of times. Run sets up the shared state, starts the capture and sleeps on a condition
 * variable, while Record, on the capture thread, skips the warm-up frames, adds samples and wakes
 * it at the last one. One mutex guards what the two threads share, and it is released around
 * hooks, spinning and the stop call.
 */
#include "bench/library_host.h"

#include <utility>

#include "bench/clock.h"

namespace bench {
namespace {

constexpr int kWarmUpFrames = 5;
constexpr auto kFrameTimeout = std::chrono::seconds(60);
constexpr DWORD kStopMs = 100;

// For 1920 x 1080 this gives 8,294,400 bytes in BGRA and 3,110,400 in I420. Widening the first
// factor keeps the product from overflowing 32 bits.
uint64_t ExpectedBytes(const RuvoVideoFrameFormat& format) {
    const uint64_t pixels = uint64_t{format.width} * format.height;
    return format.pixel_format == RUVO_PIXEL_FORMAT_BGRA ? pixels * 4 : pixels * 3 / 2;
}

void Request(const CaptureRequest& request) {
    const RECT& rect = request.rect;
    if (IsRectEmpty(&rect)) {
        ruvo_screencapture_set_target_screen(nullptr);
    } else {
        ruvo_screencapture_set_target_rect(nullptr, rect.left, rect.top, rect.right - rect.left,
                                           rect.bottom - rect.top);
    }
    ruvo_screencapture_set_resolution(request.resolution.cx, request.resolution.cy);
    ruvo_screencapture_set_capture_video_pixel_format(request.format);
    ruvo_screencapture_set_fps(request.fps);
    ruvo_screencapture_set_cursor_visible(request.cursor);
    ruvo_screencapture_enable_efficient_way_when_capturing_screen(request.efficient);
}

}  // namespace

LibraryHost::LibraryHost() {
    ruvo_screencapture_init();
    // The library hands this pointer back with each frame, so the object must stay where it is
    // while frames can arrive.
    ruvo_screencapture_reg_captured_frame_available_notify(OnFrame, this);
}

LibraryHost::~LibraryHost() {
    ruvo_screencapture_uninit();
}

std::vector<double> LibraryHost::TimeFrames(const CaptureRequest& request, int frames, const Hooks& hooks) {
    return Run(request, frames, true, hooks);
}

std::vector<double> LibraryHost::ArrivalTimes(const CaptureRequest& request, int frames, const Hooks& hooks) {
    return Run(request, frames, false, hooks);
}

std::vector<double> LibraryHost::Run(const CaptureRequest& request, int frames, bool gaps, const Hooks& hooks) {
    {
        const std::lock_guard lock(m_mutex);
        m_skip = kWarmUpFrames;
        m_wanted = static_cast<size_t>(frames);
        m_holdMs = gaps ? kHostHoldMs : 0;
        m_gaps = gaps;
        m_lastReturn = 0;
        m_warm = hooks.warm;
        m_samples.clear();
    }
    Request(request);
    ruvo_screencapture_start_capture();

    std::unique_lock lock(m_mutex);
    const bool came = m_changed.wait_for(lock, kFrameTimeout, [&] { return m_samples.size() >= m_wanted; });
    // Released so that Record can take the mutex for frames that still arrive during the hook and
    // the stop.
    lock.unlock();
    if (came && hooks.done) {
        hooks.done();
    }
    ruvo_screencapture_stop_capture();
    // The capture thread ends the capture after this returns; let it, before anything else is measured.
    Sleep(kStopMs);
    lock.lock();
    // Frames after this add no samples and are not held. On a timeout the partial samples are
    // dropped and an empty list goes back.
    m_wanted = 0;
    m_holdMs = 0;
    m_warm = nullptr;
    return came ? std::move(m_samples) : std::vector<double>{};
}

void LibraryHost::OnFrame(const uint8_t* data, uint32_t length, const RuvoVideoFrameFormat* format, uint64_t, uint32_t,
                          void* user) {
    static_cast<LibraryHost*>(user)->Record(data, length, *format);
}

void LibraryHost::Record(const uint8_t* data, uint32_t length, const RuvoVideoFrameFormat& format) {
    const double arrival = NowMs();
    std::function<void()> warm;
    std::unique_lock lock(m_mutex);
    m_inconsistent += length != ExpectedBytes(format);
    m_lastData = data;
    if (m_skip > 0) {
        // The hook is moved out here and called once the mutex is free, so it runs once, after the
        // last skipped frame.
        if (--m_skip == 0) {
            warm = std::move(m_warm);
        }
    } else if (m_samples.size() < m_wanted) {
        if (!m_gaps) {
            m_samples.push_back(arrival);
        } else if (m_lastReturn != 0) {
            // With a return at 102.5 ms and the next arrival at 102.9 ms the sample is 0.4 ms.
            // Warm-up frames set m_lastReturn too, so the first recorded frame already has a gap.
            m_samples.push_back(arrival - m_lastReturn);
        }
        if (m_samples.size() == m_wanted) {
            m_changed.notify_all();
        }
    }
    const double holdMs = m_holdMs;
    lock.unlock();
    if (warm) {
        warm();
    }
    if (holdMs > 0) {
        // Counted from the arrival, so time spent in the hook is part of the hold and does not
        // lengthen it unless it exceeds it.
        SpinUntil(arrival + holdMs);
        const double returned = NowMs();
        lock.lock();
        m_lastReturn = returned;
    }
}

int LibraryHost::inconsistentFrames() const {
    const std::lock_guard lock(m_mutex);
    return m_inconsistent;
}

const uint8_t* LibraryHost::lastData() const {
    const std::lock_guard lock(m_mutex);
    return m_lastData;
}

}  // namespace bench
