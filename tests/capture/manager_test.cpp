#include <gmock/gmock.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "capture/control/capture_log.h"
#include "capture/control/capture_settings.h"
#include "capture/methods/capture_manager.h"
#include "tests/support/test_window.h"

namespace {

// Collects the messages that any thread logs on the capture code's channel while it exists. One at a time.
class CaptureLog {
public:
    CaptureLog() {
        ruvolog_set_module_sink(kCaptureLogModule, Sink);
        const std::lock_guard lock(s_mutex);
        s_current = this;
    }
    CaptureLog(const CaptureLog&) = delete;
    CaptureLog& operator=(const CaptureLog&) = delete;
    ~CaptureLog() {
        const std::lock_guard lock(s_mutex);
        s_current = nullptr;
    }

    long Count(const std::string& message) const {
        const std::lock_guard lock(s_mutex);
        return static_cast<long>(std::ranges::count(m_messages, message));
    }

private:
    static void Sink(int32_t, const char*, uint32_t, const char* text, uint32_t prefixLength) {
        const std::lock_guard lock(s_mutex);
        if (s_current) {
            s_current->m_messages.emplace_back(text + prefixLength);
        }
    }

    static inline std::mutex s_mutex;  // guards s_current and its messages
    static inline CaptureLog* s_current = nullptr;
    std::vector<std::string> m_messages;
};

// A target that repeats its last frame for many ticks, as a minimised window does, says so once as it starts and once
// as it stops, so that it does not rotate everything else out of the log files.
TEST(CaptureManager, LogsWhenATargetStartsAndStopsRepeatingItsLastFrame) {
    constexpr int kTicks = 20;
    const struct {
        int show;
        long starts;  // so far
        long ends;
    } steps[] = {
        {SW_SHOWNOACTIVATE, 0, 0},
        {SW_SHOWMINNOACTIVE, 1, 0},
        {SW_RESTORE, 1, 1},
        {SW_SHOWMINNOACTIVE, 2, 1},
    };
    test::TestWindow window({.rect = {100, 100, 420, 340}});
    RuvoCaptureSettings settings;
    settings.Init();
    // A copy, which neither waits for the window nor depends on how soon it answers.
    settings.SetTargetWindowMethod(RUVO_WINDOW_METHOD_BITBLT, nullptr);
    ASSERT_TRUE(settings.SetTargetWindow(window.hwnd(), nullptr));
    RuvoCaptureManager manager(&settings);
    manager.Start();
    const CaptureLog log;
    for (const auto& [show, starts, ends] : steps) {
        window.Show(show);
        for (int tick = 0; tick < kTicks; ++tick) {
            manager.Capture();
        }
        EXPECT_EQ(log.Count("kMakeLastFrame"), starts) << "after show command " << show;
        EXPECT_EQ(log.Count("kMakeLastFrame ends"), ends) << "after show command " << show;
    }
    manager.Stop();
    settings.UnInit();
}

}  // namespace
