#include <algorithm>
#include <utility>

#include "capture/control/capture_log.h"
#include "capture/control/capture_settings.h"
#include "capture/control/geometry.h"
#include "capture/control/utility.h"
#include "capture/pipeline/capture_task_queue.h"

namespace {

constexpr uint32_t kMinFps = 1;
constexpr uint32_t kMaxFps = 500;

template <typename Change>
void Dispatch(IRuvoCaptureTaskQueue* queue, Change change) {
    if (queue) {
        queue->AddTask(std::move(change));
    } else {
        change();
    }
}

// Adds the windows to the list or removes them from it; no windows at all empties it. Returns those that left.
std::vector<HWND> EditWindowList(std::vector<HWND>& list, const std::vector<HWND>& windows, bool add) {
    std::vector<HWND> removed;
    if (windows.empty()) {
        removed.swap(list);
    }
    for (HWND window : windows) {
        const auto listed = std::ranges::find(list, window);
        if (add && listed == list.end()) {
            list.push_back(window);
        } else if (!add && listed != list.end()) {
            list.erase(listed);
            removed.push_back(window);
        }
    }
    return removed;
}

RuvoTargetKey KeyOfHandle(HWND window) {
    return reinterpret_cast<RuvoTargetKey>(window);
}

}  // namespace

template <typename... Parameters, typename... Arguments>
void RuvoCaptureSettings::Apply(Queue queue, void (RuvoCaptureSettings::*change)(Parameters...),
                                Arguments... arguments) {
    Dispatch(queue, [this, change, ... arguments = std::move(arguments)] { (this->*change)(arguments...); });
}

void RuvoCaptureSettings::SetFPS(uint32_t fps, Queue queue) {
    if (fps < kMinFps || fps > kMaxFps) {
        LOG_ERROR(kTag, "%s, fps %d is invalid", __func__, fps);
        return;
    }
    Apply(queue, &RuvoCaptureSettings::ApplyFPS, fps);
}

void RuvoCaptureSettings::ApplyFPS(uint32_t fps) {
    m_fps = fps;
    m_intervalNs = 1'000'000'000 / fps;
    LOG_NOTICE(kTag, "grabber interval is %f ms", static_cast<float>(m_intervalNs) / 1e6f);
}

void RuvoCaptureSettings::SetExcludedWindows(std::vector<HWND> windows, bool add, Queue queue) {
    Apply(queue, &RuvoCaptureSettings::ApplyExcludedWindows, std::move(windows), add);
}

void RuvoCaptureSettings::ApplyExcludedWindows(const std::vector<HWND>& windows, bool add) {
    for (HWND window : EditWindowList(m_excludedWindows, windows, add)) {
        // The configuration builder may have hidden it from all captures.
        SetWindowDisplayAffinity(window, WDA_NONE);
    }
}

void RuvoCaptureSettings::SetCoverExcludedWindows(std::vector<HWND> windows, bool add, Queue queue) {
    Apply(queue, &RuvoCaptureSettings::ApplyCoverExcludedWindows, std::move(windows), add);
}

void RuvoCaptureSettings::ApplyCoverExcludedWindows(const std::vector<HWND>& windows, bool add) {
    EditWindowList(m_coverExcludedWindows, windows, add);
}

void RuvoCaptureSettings::SetTimeStampOffset(uint64_t offset, Queue queue) {
    Apply(queue, &RuvoCaptureSettings::ApplyTimeStampOffset, offset);
}

void RuvoCaptureSettings::ApplyTimeStampOffset(uint64_t offset) {
    m_timeStampOffset = offset;
    m_innerTimeStamp = offset != 0 ? GetSystemTimeMs() : 0;
    LOG_NOTICE(kTag, "SetTimeStampOffset, offset: %llu, inner timestamp: %llu", offset, m_innerTimeStamp);
}

void RuvoCaptureSettings::SetResolutionMode(uint32_t mode, Queue queue) {
    Dispatch(queue, [this, mode] { m_resolutionMode = mode; });
}

void RuvoCaptureSettings::SetResolution(int32_t width, int32_t height, Queue queue) {
    Dispatch(queue, [this, width, height] {
        m_resolution = {std::max(width, 0), std::max(height, 0)};
        LogRefusedResolution("SetResolution");
    });
}

void RuvoCaptureSettings::SetCaptureVideoPixelFormat(uint32_t format, Queue queue) {
    Dispatch(queue, [this, format] {
        m_videoPixelFormat = format;
        LogRefusedResolution("SetCaptureVideoPixelFormat");
    });
}

void RuvoCaptureSettings::SwitchTarget(RuvoTargetMode mode, RuvoCaptureType type) {
    if (type != RuvoCaptureType::Window) {
        RevokeRestores();
    }
    m_targetMode = mode;
    m_captureType = type;
    m_click = {};
}

// The records stay, for a window setter that lists them again, but no restore that one of them handed over brings its
// window forward any more. One that was not carried out is handed over again should its record want it once more.
void RuvoCaptureSettings::RevokeRestores() {
    for (auto& [key, target] : m_windowTargets) {
        target.activated = target.activated && target.restore.GetOutcome() == RecordClaim::Outcome::CarriedOut;
        target.restore.Revoke();
    }
}

void RuvoCaptureSettings::SwitchToWindowTargets(RuvoTargetMode mode) {
    if (m_targetMode != mode) {
        m_lastConfigs.clear();
    }
    SwitchTarget(mode, RuvoCaptureType::Window);
}

// Starts watching the window under the key. A record that was there keeps what it knows of size and placement.
RuvoWindowTarget& RuvoCaptureSettings::WatchWindow(RuvoTargetKey key, int32_t id, HWND window) {
    RuvoWindowTarget& target = m_windowTargets[key];
    target.id = id;
    // A record that was there goes on reporting moves against the rectangle it keeps, as long as it keeps its window:
    // what another window was like says nothing about this one, whose first check only records where it is.
    if (std::exchange(target.window, window) == window) {
        target.last = {.minimised = target.last.minimised,
                       .maximised = target.last.maximised,
                       .checked = target.last.checked,
                       .rect = target.last.rect};
    } else {
        target.last = {};
    }
    // Asked for every window target, not only a lone one: the frame of a DPI-aware window of a list is not shrunk.
    target.processDpiAware = IsProcessDpiAware(window);
    target.activated = false;
    target.restore.Revoke();
    target.ForgetChosenMethod();
    CheckWindowSpecialType(target);
    return target;
}

bool RuvoCaptureSettings::SetTargetWindow(HWND window, Queue queue) {
    Apply(queue, &RuvoCaptureSettings::ApplyTargetWindow, window);
    return true;
}

void RuvoCaptureSettings::ApplyTargetWindow(HWND window) {
    LOG_NOTICE(kTag, "SetTargetWindow, window handle: %llu, path: %s, name: %s", KeyOfHandle(window),
               Utility::WStringToUtf8(Utility::GetWindowProcessPath(window)).c_str(),
               Utility::WStringToUtf8(Utility::GetWindowTitle(window)).c_str());
    SwitchToWindowTargets(RuvoTargetMode::Window);
    m_windowTargets.clear();
    if (window) {
        WatchWindow(KeyOfHandle(window), 0, window);
        return;
    }
    if (const auto primary = m_screenManager.GetPrimaryScreen()) {
        m_targetScreenName = primary->GetDeviceName();
    }
    m_captureType = RuvoCaptureType::Screen;
    LOG_NOTICE(kTag, "target handle is null, use primary screen instead");
}

bool RuvoCaptureSettings::SetTargetWindows(std::vector<HWND> windows, bool add, Queue queue) {
    Apply(queue, &RuvoCaptureSettings::ApplyTargetWindows, std::move(windows), add);
    return true;
}

void RuvoCaptureSettings::ApplyTargetWindows(const std::vector<HWND>& windows, bool add) {
    LOG_NOTICE(kTag, "SetTargetWindows, winIdlist size: %d", static_cast<int>(windows.size()));
    SwitchToWindowTargets(RuvoTargetMode::WindowsByHandle);
    if (windows.empty()) {
        m_windowTargets.clear();
    }
    for (HWND window : windows) {
        if (!add) {
            m_windowTargets.erase(KeyOfHandle(window));
        } else if (!m_windowTargets.contains(KeyOfHandle(window))) {
            WatchWindow(KeyOfHandle(window), static_cast<int32_t>(Low32(window)), window);
        }
    }
}

bool RuvoCaptureSettings::SetTargetWindowsAndConfig(std::vector<RuvoTargetWindowAndConfig> entries, bool add,
                                                    Queue queue) {
    Apply(queue, &RuvoCaptureSettings::ApplyTargetWindowsAndConfig, std::move(entries), add);
    return true;
}

void RuvoCaptureSettings::ApplyTargetWindowsAndConfig(const std::vector<RuvoTargetWindowAndConfig>& entries, bool add) {
    LOG_NOTICE(kTag, "SetTargetWindows, configList size: %d", static_cast<int>(entries.size()));
    if (entries.empty() || m_targetMode != RuvoTargetMode::WindowsById) {
        m_windowTargets.clear();
    }
    SwitchToWindowTargets(RuvoTargetMode::WindowsById);
    for (const RuvoTargetWindowAndConfig& entry : entries) {
        if (add) {
            WatchWindow(TargetKeyOf(entry.id), entry.id, entry.window).coverExcludedWindows =
                entry.coverExcludedWindows;
        } else {
            m_windowTargets.erase(TargetKeyOf(entry.id));
        }
    }
}

bool RuvoCaptureSettings::SetTargetWindowMode(uint32_t mode, Queue queue) {
    Apply(queue, &RuvoCaptureSettings::ApplyTargetWindowMode, mode);
    return true;
}

void RuvoCaptureSettings::ApplyTargetWindowMode(uint32_t mode) {
    LOG_NOTICE(kTag, "SetTargetWindowMode, mode:%d", mode);
    m_windowMode = mode;
}

bool RuvoCaptureSettings::SetTargetWindowMethod(uint32_t method, Queue queue) {
    // Indexed by RuvoScreenCaptureWindowMethod.
    constexpr WindowCaptureMethod kMethods[] = {WindowCaptureMethod::None, WindowCaptureMethod::Print,
                                                WindowCaptureMethod::Blt, WindowCaptureMethod::Screen};
    if (method < std::size(kMethods)) {
        m_windowMethod = kMethods[method];
    }
    Dispatch(queue, [method] { LOG_NOTICE(kTag, "SetTargetWindowMethod, method:%d", method); });
    return true;
}

bool RuvoCaptureSettings::SetTargetWindowRect(int32_t x, int32_t y, int32_t width, int32_t height, Queue queue) {
    const std::optional<RECT> rect = MakeRect(x, y, width, height, NeedsEvenSize());
    if (!rect) {
        return false;
    }
    Apply(queue, &RuvoCaptureSettings::ApplyTargetWindowRect, *rect);
    return true;
}

void RuvoCaptureSettings::ApplyTargetWindowRect(const RECT& rect) {
    LOG_NOTICE(kTag, "SetTargetWindowRect, pos(%d, %d), size(%d, %d)", int{rect.left}, int{rect.top},
               int{Utility::Width(rect)}, int{Utility::Height(rect)});
    m_targetWindowRect = rect;
}

bool RuvoCaptureSettings::SetTargetRect(int32_t x, int32_t y, int32_t width, int32_t height, Queue queue) {
    const std::optional<RECT> rect = MakeRect(x, y, width, height, NeedsEvenSize());
    if (!rect || !IsRectInVirtualDesktop(*rect)) {
        return false;
    }
    Apply(queue, &RuvoCaptureSettings::ApplyTargetRect, *rect);
    return true;
}

void RuvoCaptureSettings::ApplyTargetRect(const RECT& rect) {
    LOG_NOTICE(kTag, "SetTargetRect, pos(%d, %d), size(%d, %d)", int{rect.left}, int{rect.top},
               int{Utility::Width(rect)}, int{Utility::Height(rect)});
    SwitchTarget(RuvoTargetMode::Rect, RuvoCaptureType::Rect);
    m_targetRect = rect;
}

bool RuvoCaptureSettings::SetTargetScreen(const char* name, Queue queue) {
    Apply(queue, &RuvoCaptureSettings::ApplyTargetScreen, Utility::Utf8ToWString(name));
    return true;
}

void RuvoCaptureSettings::ApplyTargetScreen(const std::wstring& name) {
    LOG_NOTICE(kTag, "SetTargetScreen, screen name: %s", Utility::WStringToUtf8(name).c_str());
    SwitchTarget(RuvoTargetMode::Screen, RuvoCaptureType::Screen);
    m_targetScreenName = name;
}

void RuvoCaptureSettings::ResetConfig(Queue queue) {
    Apply(queue, &RuvoCaptureSettings::ApplyResetConfig);
}

void RuvoCaptureSettings::ApplyResetConfig() {
    LOG_NOTICE(kTag, "ResetConfig");
    m_windowTargets.clear();
    m_lastConfigs.clear();
    m_targetWindowRect.reset();
    m_resolution = {};
    m_targetMode = RuvoTargetMode::Screen;
    m_captureType = RuvoCaptureType::Screen;
    ApplyExcludedWindows({}, false);
}

void RuvoCaptureSettings::UpdateScreen(bool notify, Queue queue) {
    Apply(queue, &RuvoCaptureSettings::ApplyUpdateScreen, notify);
}

void RuvoCaptureSettings::ApplyUpdateScreen(bool notify) {
    LOG_NOTICE(kTag, "%s", "operator ()");
    m_screenManager.UpdateMonitors();
    const uint32_t count = m_screenManager.GetScreenCount();
    if (notify && std::exchange(m_knownScreenCount, count) != count) {
        NotifyCaptureError(RUVO_ERROR_TARGET_LOST);
        LOG_NOTICE(kTag, "%s, error: %d", "ruvo_screencapture_capture_error_notify_func", RUVO_ERROR_TARGET_LOST);
    }
}

void RuvoCaptureSettings::EnableMouseClickAnimation(bool enable, Queue queue) {
    Apply(queue, &RuvoCaptureSettings::ApplyMouseClickAnimation, enable);
}

void RuvoCaptureSettings::ApplyMouseClickAnimation(bool enable) {
    LOG_NOTICE(kTag, "EnableMouseClickAnimation, animation state: %d", enable);
    m_clickAnimation = enable;
    m_screenManager.WatchMouseClicks(enable);
}

void RuvoCaptureSettings::StartClickAnimation(Queue queue) {
    Dispatch(queue, [this] { m_click = {.step = 0}; });
}

void RuvoCaptureSettings::SetCursorExtent(bool everywhere, Queue queue) {
    Apply(queue, &RuvoCaptureSettings::ApplyCursorExtent, everywhere);
}

void RuvoCaptureSettings::ApplyCursorExtent(bool everywhere) {
    LOG_NOTICE(kTag, "SetCursorExtent, global state: %d", everywhere);
    m_cursorEverywhere = everywhere;
}

void RuvoCaptureSettings::SetCursorVisible(bool visible, Queue queue) {
    Apply(queue, &RuvoCaptureSettings::ApplyCursorVisible, visible);
}

void RuvoCaptureSettings::ApplyCursorVisible(bool visible) {
    LOG_NOTICE(kTag, "SetCursorVisible, visible state: %d", visible);
    m_cursorVisible = visible;
}

void RuvoCaptureSettings::SetWindowActive(bool active, Queue queue) {
    Apply(queue, &RuvoCaptureSettings::ApplyWindowActive, active);
}

void RuvoCaptureSettings::ApplyWindowActive(bool active) {
    LOG_NOTICE(kTag, "SetWindowActive, Active state: %d", active);
    m_windowActive = active;
    if (!active) {
        RevokeRestores();
    }
}
