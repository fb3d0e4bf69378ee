#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "ruvo_screencapture.h"

// Drives the DLL through its public header alone. Made and used on one thread; the callbacks come on the library's
// capture thread.
namespace bench {

// What one run of the capture is asked for.
struct CaptureRequest {
    RECT rect{};        // empty: the primary screen
    SIZE resolution{};  // zero: as captured
    uint32_t format = RUVO_PIXEL_FORMAT_BGRA;
    uint32_t fps = 500;  // the most there is, so that only the library's own work sets the pace
    bool cursor = true;
    bool efficient = false;  // allows desktop duplication
};

class LibraryHost {
public:
    LibraryHost();
    LibraryHost(const LibraryHost&) = delete;
    LibraryHost& operator=(const LibraryHost&) = delete;
    ~LibraryHost();

    // Called when the warm-up frames have passed (on the capture thread, before the first sample) and when the last
    // sample is in (on the calling thread, while the capture still runs).
    struct Hooks {
        std::function<void()> warm;
        std::function<void()> done;
    };

    // The library's time per frame: from the host's return from one frame to the arrival of the next, at 500 frames a
    // second. The host keeps each frame for kHostHoldMs, so no tick waits for its turn and they follow each other.
    // Empty when the frames did not come.
    std::vector<double> TimeFrames(const CaptureRequest& request, int frames, const Hooks& hooks = {});
    // When each of `frames` frames arrived, the host returning at once.
    std::vector<double> ArrivalTimes(const CaptureRequest& request, int frames, const Hooks& hooks = {});

    // Frames whose length disagreed with their format record, so far.
    int inconsistentFrames() const;
    const uint8_t* lastData() const;

private:
    static void OnFrame(const uint8_t* data, uint32_t length, const RuvoVideoFrameFormat* format, uint64_t time,
                        uint32_t timeScale, void* user);
    void Record(const uint8_t* data, uint32_t length, const RuvoVideoFrameFormat& format);
    std::vector<double> Run(const CaptureRequest& request, int frames, bool gaps, const Hooks& hooks);

    mutable std::mutex m_mutex;  // guards all below
    std::condition_variable m_changed;
    int m_skip = 0;           // frames still to let pass before recording
    size_t m_wanted = 0;      // samples to record
    double m_holdMs = 0;      // how long the host keeps each frame
    bool m_gaps = false;      // record gaps, not arrival times
    double m_lastReturn = 0;  // from the frame before
    std::function<void()> m_warm;
    std::vector<double> m_samples;
    int m_inconsistent = 0;
    const uint8_t* m_lastData = nullptr;
};

}  // namespace bench
