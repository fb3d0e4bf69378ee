#pragma once

#include <gmock/gmock.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "ruvo_screencapture.h"
#include "tests/support/frame.h"
#include "tests/support/wait.h"

namespace test {

struct WindowEvent {
    uint32_t status;
    HWND window;
    RECT rect;
};

// All that the callbacks have reported, in order.
struct Events {
    int frames = 0;
    std::vector<uint32_t> errors;
    std::vector<WindowEvent> statuses;  // without RUVO_WINDOW_STATUS_UNCHANGED
    std::vector<WindowEvent> moves;
    std::vector<uint8_t> compositions;
    std::vector<RuvoScreenCaptureProcessWindowInfo> slideShows;
};

// A host of the DLL for the length of one test: it initialises, puts the settings that outlive an uninit into a known
// state (the defaults, but 60 frames a second, no cursor and no activation) and listens to every capture callback.
// A frame that is not consistent with its format record fails the test.
class Host {
public:
    using FrameCondition = std::function<bool(const Frame&)>;

    Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host();

    // Registers the callbacks, as is needed again after an uninit.
    void Listen();

    // Waits for a frame, delivered from now on, that meets the condition.
    [[nodiscard]] testing::AssertionResult Sees(const FrameCondition& condition);
    [[nodiscard]] testing::AssertionResult Sees(const Quarters& colors);
    // A frame that was begun after all calls made so far took effect; empty, with a failure, when none comes.
    Frame FreshFrame();

    Events events() const;
    [[nodiscard]] bool Hears(const std::function<bool(const Events&)>& condition) const;
    [[nodiscard]] bool HearsError(uint32_t code) const;
    [[nodiscard]] bool HearsStatus(uint32_t status) const;
    void ForgetEvents();

    // Runs inside every frame callback, with no lock of the host held. Set it before the capture starts.
    std::function<void(const Frame&)> onFrame;

private:
    void OnFrame(const uint8_t* data, uint32_t length, const RuvoVideoFrameFormat& format, uint64_t time,
                 uint32_t timeScale, uint64_t key);
    static void Record(void* host, const std::function<void(Events&)>& change);

    mutable std::mutex m_mutex;  // guards all below
    std::condition_variable m_matched;
    Events m_events;
    const FrameCondition* m_awaited = nullptr;
    Frame m_lastFrame;  // that was held against m_awaited
};

}  // namespace test
