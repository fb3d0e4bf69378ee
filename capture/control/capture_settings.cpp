#include "capture/control/capture_settings.h"

#include <algorithm>
#include <chrono>

#include "capture/control/capture_log.h"
#include "capture/control/system_version.h"
#include "capture/control/utility.h"
#include "capture/win32/dpi.h"
#include "capture/win32/window.h"

namespace {

constexpr uint64_t kNsPerSecond = 1'000'000'000;

// Lets the provider's sleeps end on time.
constexpr UINT kTimerPeriodMs = 1;

// value * numerator / denominator, in an order that cannot overflow for clock rates.
uint64_t Rescale(uint64_t value, uint64_t numerator, uint64_t denominator) {
    return value / denominator * numerator + value % denominator * numerator / denominator;
}

}  // namespace

void RuvoCaptureSettings::OptionalApi::Load(bool hasShcore) {
    // Where the system has no such library, the search would go on to folders that others can write to.
    if (hasShcore) {
        shcore = win32::Module(L"Shcore.dll");
    }
    shcore.Find("GetDpiForMonitor", getDpiForMonitor);
    shcore.Find("GetProcessDpiAwareness", getProcessDpiAwareness);
    winmm = win32::Module(L"Winmm.dll");
    winmm.Find("timeBeginPeriod", timeBeginPeriod);
    winmm.Find("timeEndPeriod", timeEndPeriod);
}

void RuvoCaptureSettings::Init() {
    if (m_initialised) {
        return;
    }
    LOG_NOTICE(kTag, "%s", __func__);
    m_screenManager.Init();
    m_knownScreenCount = m_screenManager.GetScreenCount();
    m_screenManager.WatchMouseClicks(m_clickAnimation);
    m_initialised = true;

    m_systemVersion = Utility::GetSystemVersion();
    m_api.Load(IsWin81OrLater());
    if (m_api.timeBeginPeriod) {
        m_api.timeBeginPeriod(kTimerPeriodMs);
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    m_counterFrequency = frequency.QuadPart;
}

void RuvoCaptureSettings::UnInit() {
    if (!m_initialised) {
        return;
    }
    LOG_NOTICE(kTag, "%s", __func__);
    m_initialised = false;
    m_targetScreenName.clear();
    m_targetRect = {};

    if (m_api.timeEndPeriod) {
        m_api.timeEndPeriod(kTimerPeriodMs);
    }
    m_screenManager.UnInit();
    {
        const std::lock_guard lock(m_callbackLock);
        m_callbacks.clear();
    }
    ResetConfig(nullptr);
}

void RuvoCaptureSettings::RegisterCallback(RuvoCallbackType type, RuvoCallbackEntry::Untyped callback, void* userData) {
    const std::lock_guard lock(m_callbackLock);
    m_callbacks[type] = {callback, userData};
}

RuvoCallbackEntry RuvoCaptureSettings::GetCallback(RuvoCallbackType type) const {
    const std::lock_guard lock(m_callbackLock);
    const auto found = m_callbacks.find(type);
    return found != m_callbacks.end() ? found->second : RuvoCallbackEntry{};
}

void RuvoCaptureSettings::NotifyCaptureError(uint32_t code) const {
    GetCallback(RuvoCallbackType::CaptureError).Call<ruvo_screencapture_capture_error_notify_func>(code);
}

void RuvoCaptureSettings::NotifyWindowStatus(HWND window, uint32_t status, RECT rect) const {
    GetCallback(RuvoCallbackType::WindowStatus)
        .Call<ruvo_screencapture_captured_window_status_change_notify_func>(status, window, &rect);
}

void RuvoCaptureSettings::NotifyWindowMoved(HWND window, const RECT& rect) const {
    GetCallback(RuvoCallbackType::WindowMoved)
        .Call<ruvo_screencapture_captured_window_moved_notify_func>(window, rect.left, rect.top, rect.right,
                                                                    rect.bottom);
}

int64_t RuvoCaptureSettings::QueryPerformanceCounter() {
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

uint64_t RuvoCaptureSettings::TicksToNs(uint64_t ticks) const {
    return Rescale(ticks, kNsPerSecond, m_counterFrequency);
}

uint64_t RuvoCaptureSettings::NsToTicks(uint64_t ns) const {
    return Rescale(ns, m_counterFrequency, kNsPerSecond);
}

uint64_t RuvoCaptureSettings::GetSystemTimeMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

DWORD RuvoCaptureSettings::GetWindowPatienceMs() const {
    constexpr uint64_t kPartsOfInterval = 4;
    constexpr uint64_t kNsPerMs = 1'000'000;
    return static_cast<DWORD>(std::max<uint64_t>(m_intervalNs / kPartsOfInterval / kNsPerMs, 1));
}

void RuvoCaptureSettings::BeginWindowWaits() const {
    win32::LimitErrandWaits(GetWindowPatienceMs());
}

RuvoClickState* RuvoCaptureSettings::GetClickAnimation() {
    return m_clickAnimation && m_click.step >= 0 && m_click.step < RuvoClickState::kSteps ? &m_click : nullptr;
}

uint32_t RuvoCaptureSettings::GetWindowProcessId(HWND window) {
    return Utility::GetWindowProcessId(window);
}

bool RuvoCaptureSettings::IsWin10OrLater() const {
    return m_systemVersion >= WIN10;
}

bool RuvoCaptureSettings::IsWin81OrLater() const {
    return m_systemVersion >= WIN81;
}

bool RuvoCaptureSettings::IsWin8OrLater() const {
    return m_systemVersion >= WIN8;
}

bool RuvoCaptureSettings::IsWin7OrLater() const {
    return m_systemVersion >= WIN7;
}

void RuvoCaptureSettings::SetThreadDpiAwarenessPerMonitor() {
    static_cast<void>(win32::SeePhysicalPixels().release());
}

bool RuvoCaptureSettings::IsProcessDpiAware(HWND window) const {
    constexpr int kUnaware = 0;
    if (!IsWin81OrLater() || !m_api.getProcessDpiAwareness) {
        return false;
    }
    const win32::UniqueHandle process = win32::OpenWindowProcess(window);
    int awareness = kUnaware;
    return process && SUCCEEDED(m_api.getProcessDpiAwareness(process.get(), &awareness)) && awareness != kUnaware;
}

bool RuvoCaptureSettings::IsTargetValid() {
    if (!m_initialised) {
        LOG_ERROR(kTag, "%s, sdk NOT inited", __func__);
        return false;
    }
    if (m_captureType == RuvoCaptureType::Rect) {
        return Utility::IsRectValid(m_targetRect) && IsRectInVirtualDesktop(m_targetRect);
    }
    if (m_captureType == RuvoCaptureType::Window) {
        if (m_windowTargets.empty()) {
            return false;
        }
        LOG_NOTICE(kTag, "%s, valid target window", __func__);
        return true;
    }
    if (m_screenManager.GetScreen(m_targetScreenName)) {
        return true;
    }
    const auto primary = m_screenManager.GetPrimaryScreen();
    if (!primary) {
        return false;
    }
    LOG_WARNING(kTag, "screen:%s not found, use primary screen:%s", Utility::WStringToUtf8(m_targetScreenName).c_str(),
                Utility::WStringToUtf8(primary->GetDeviceName()).c_str());
    m_targetScreenName = primary->GetDeviceName();
    return true;
}

bool RuvoCaptureSettings::IsRectInVirtualDesktop(const RECT& rect) {
    const auto physical = win32::SeePhysicalPixels();
    return Utility::IsRectValid(Utility::Intersection(rect, RuvoScreenManager::GetVirtualDesktopRect()));
}
