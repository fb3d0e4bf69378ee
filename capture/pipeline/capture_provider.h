#pragma once

#include "capture/pipeline/capture_task_queue.h"
#include "capture/pipeline/pacing.h"
#include "capture/pipeline/video_frame.h"

class RuvoCaptureSettings;

// The clock of a capture: each tick captures, delivers, applies the queued changes and waits for the next deadline.
//
// The public functions are for the API thread and wait for nothing. The three tasks and the host's callbacks run on the
// capture thread, with no lock held.
class RuvoCaptureProvider final : public IRuvoCaptureTaskQueue {
public:
    using CaptureTask = std::function<RuvoCaptureFrameMap(RuvoCaptureSettings*)>;

    RuvoCaptureProvider(RUVO::BASE::CRuvoQueueRunner* runner, RuvoCaptureSettings* settings);
    ~RuvoCaptureProvider() override;

    void SetCaptureTask(CaptureTask task);
    void SetStartTask(std::function<void()> task);
    void SetStopTask(std::function<void()> task);

    // Takes effect in its turn, and only with a valid target.
    void Start() override;
    // No frame is begun or handed over after this, also when a start is still waiting; the clean-up follows in its
    // turn.
    void Stop() override;

    static bool CheckVideoData(const std::shared_ptr<RuvoVideoFrame>& frame);

private:
    void OnTimer(uint32_t timerId) override;
    void Tick();
    void DeliverFrames(const RuvoCaptureFrameMap& frames, uint64_t referenceTime) const;
    void WaitForNextTick();
    // False when the deadline had passed already.
    bool WaitUntil(uint64_t deadlineNs) const;
    void BeginCapture(uint64_t stopsBefore);
    void EndCapture();
    void ResetStatistics() { m_statistics = {}; }

    RuvoCaptureSettings* const m_settings;
    uint64_t m_stopCount = 0;  // under m_mutex

    // The capture thread's own.
    CaptureTask m_captureTask;
    std::function<void()> m_startTask;
    std::function<void()> m_stopTask;
    bool m_begun = false;     // the start task has run and the stop task has not
    uint64_t m_deadline = 0;  // at which this tick was due; 0 before the first
    TickStatistics m_statistics;
};
