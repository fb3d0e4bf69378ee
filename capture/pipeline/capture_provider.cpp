#include "capture/pipeline/capture_provider.h"

#include <utility>

#include "capture/control/capture_log.h"
#include "capture/control/capture_settings.h"
#include "capture/control/geometry.h"

namespace {

constexpr char kTag[] = "Provider";

// With nothing to capture a tick waits for the next change, which wakes it; the bound is only a safeguard.
constexpr DWORD kIdleTickMs = 100;
constexpr uint32_t kMsPerSecond = 1000;

}  // namespace

RuvoCaptureProvider::RuvoCaptureProvider(RUVO::BASE::CRuvoQueueRunner* runner, RuvoCaptureSettings* settings)
    : IRuvoCaptureTaskQueue(runner), m_settings(settings) {
    StartTicking();
}

RuvoCaptureProvider::~RuvoCaptureProvider() {
    Shutdown();
}

void RuvoCaptureProvider::SetCaptureTask(CaptureTask task) {
    LOG_NOTICE(kTag, "%s", __func__);
    AddTask([this, task = std::move(task)] { m_captureTask = task; });
}

void RuvoCaptureProvider::SetStartTask(std::function<void()> task) {
    LOG_NOTICE(kTag, "%s", __func__);
    AddTask([this, task = std::move(task)] { m_startTask = task; });
}

void RuvoCaptureProvider::SetStopTask(std::function<void()> task) {
    LOG_NOTICE(kTag, "%s", __func__);
    AddTask([this, task = std::move(task)] { m_stopTask = task; });
}

void RuvoCaptureProvider::Start() {
    if (!HasRunner()) {
        LOG_ERROR(kTag, "m_pQueueRunner is null");
        return;
    }
    LOG_NOTICE(kTag, "try start provider timer");
    const std::lock_guard lock(m_mutex);
    if (!IsClosing()) {
        AddTask([this, stopsBefore = m_stopCount] { BeginCapture(stopsBefore); });
    }
}

void RuvoCaptureProvider::Stop() {
    if (!HasRunner()) {
        LOG_ERROR(kTag, "m_pQueueRunner is null");
        return;
    }
    LOG_NOTICE(kTag, "try stop provider timer");
    const std::lock_guard lock(m_mutex);
    ++m_stopCount;
    m_running = false;
    AddTask([this] { EndCapture(); });
}

void RuvoCaptureProvider::BeginCapture(uint64_t stopsBefore) {
    if (!m_settings->IsTargetValid()) {
        LOG_NOTICE(kTag, "capture target is NOT valid!");
        return;
    }
    if (std::exchange(m_begun, true)) {
        return;
    }
    {
        // A start that a stop has overtaken captures nothing, but leaves the settings as any other start and stop
        // would.
        const std::lock_guard lock(m_mutex);
        m_running = m_stopCount == stopsBefore;
    }
    m_deadline = 0;
    ResetStatistics();
    if (m_startTask) {
        m_startTask();
    }
    LOG_NOTICE(kTag, "start provider timer");
}

void RuvoCaptureProvider::EndCapture() {
    if (!std::exchange(m_begun, false)) {
        return;
    }
    m_deadline = 0;
    ResetStatistics();
    if (m_stopTask) {
        m_stopTask();
    }
    m_settings->ResetConfig(nullptr);
    LOG_NOTICE(kTag, "stop provider finish");
}

void RuvoCaptureProvider::OnTimer(uint32_t) {
    if (IsRunning()) {
        if (m_captureTask) {
            Tick();
            return;
        }
        LOG_ERROR(kTag, "OnTimer, m_captureTask = nullptr");
    }
    if (!RunPendingTasks()) {
        WaitForWork(kIdleTickMs);
    }
}

void RuvoCaptureProvider::Tick() {
    TickTimes times{};
    times.start = m_settings->GetTickNs();
    if (m_deadline == 0) {
        m_deadline = times.start;
    }
    {
        const uint64_t referenceTime = m_settings->GetTimeStamp();
        const RuvoCaptureFrameMap frames = m_captureTask(m_settings);
        times.captured = m_settings->GetTickNs();
        DeliverFrames(frames, referenceTime);
        times.delivered = m_settings->GetTickNs();
    }

    RunPendingTasks();
    // One of them ended this capture, and with it its grid and its statistics.
    if (m_deadline == 0) {
        return;
    }

    times.waitStart = m_settings->GetTickNs();
    WaitForNextTick();
    times.end = m_settings->GetTickNs();
    if (const std::string line = m_statistics.Add(times); !line.empty()) {
        LOG_NOTICE(kTag, "%s", line.c_str());
    }
}

void RuvoCaptureProvider::DeliverFrames(const RuvoCaptureFrameMap& frames, uint64_t referenceTime) const {
    const RuvoTargetMode mode = m_settings->GetTargetMode();
    for (const auto& [key, frame] : frames) {
        if (!IsRunning()) {
            return;
        }
        if (!CheckVideoData(frame)) {
            if (frame) {
                m_settings->NotifyCaptureError(frame->GetErrorCode());
            }
            return;
        }
        const RuvoVideoFrameFormat format = frame->GetFormat();
        const auto [data, size] = std::pair(frame->GetData(), frame->GetUsedSize());
        if (mode == RuvoTargetMode::WindowsByHandle) {
            m_settings->GetCallback(RuvoCallbackType::MultipleCapturedFrame)
                .Call<ruvo_screencapture_mutiple_captured_frame_available_notify_func>(
                    data, size, &format, referenceTime, kMsPerSecond, key);
        } else if (mode == RuvoTargetMode::WindowsById) {
            m_settings->GetCallback(RuvoCallbackType::MultipleWindowCapturedFrame)
                .Call<ruvo_screencapture_mutiple_window_captured_frame_available_notify_func>(
                    data, size, &format, referenceTime, kMsPerSecond, static_cast<uint32_t>(key));
        } else {
            m_settings->GetCallback(RuvoCallbackType::CapturedFrame)
                .Call<ruvo_screencapture_captured_frame_available_notify_func>(data, size, &format, referenceTime,
                                                                               kMsPerSecond);
        }
    }
}

bool RuvoCaptureProvider::CheckVideoData(const std::shared_ptr<RuvoVideoFrame>& frame) {
    if (!frame) {
        LOG_ERROR(kTag, "%s, pFrame = null", __func__);
        return false;
    }
    return frame->GetErrorCode() == 0 && frame->HasData() && frame->GetUsedSize() <= kMaxFrameBytes;
}

void RuvoCaptureProvider::WaitForNextTick() {
    const uint64_t interval = m_settings->GetInterval();
    const uint64_t next = m_deadline + interval;
    m_deadline = WaitUntil(next) ? next : DeadlineAfterLateTick(m_deadline, interval, m_settings->GetTickNs());
}

bool RuvoCaptureProvider::WaitUntil(uint64_t deadlineNs) const {
    const auto target = static_cast<int64_t>(m_settings->NsToTicks(deadlineNs));
    const int64_t now = m_settings->QueryPerformanceCounter();
    if (target <= now) {
        return false;
    }
    // Sleep is good to a millisecond, so the last one is spent on the counter.
    const int64_t ms = (target - now) * kMsPerSecond / m_settings->GetPerformanceFrequency();
    if (ms > 1) {
        Sleep(static_cast<DWORD>(ms - 1));
    }
    while (m_settings->QueryPerformanceCounter() < target) {
        YieldProcessor();
    }
    return true;
}
