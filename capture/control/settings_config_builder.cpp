#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <memory>

#include "capture/control/capture_log.h"
#include "capture/control/capture_settings.h"
#include "capture/control/geometry.h"
#include "capture/control/system_version.h"
#include "capture/control/utility.h"

using Utility::Height;
using Utility::Width;

namespace {

// WDA_EXCLUDEFROMCAPTURE, and the first Windows to know it.
constexpr DWORD kExcludeFromCapture = 17;
constexpr uint32_t kExcludeFromCaptureVersion = WIN10 + 19041;

bool IsUsable(const RuvoScreenManager::ScreenPtr& screen) {
    return screen && !screen->IsStale();
}

RECT ClientToScreenRect(HWND window, const RECT& client) {
    POINT origin{};
    ClientToScreen(window, &origin);
    const auto moved = [](LONG coordinate, LONG by) {
        return static_cast<LONG>(std::clamp<int64_t>(int64_t{coordinate} + by, INT32_MIN, INT32_MAX));
    };
    return {moved(client.left, origin.x), moved(client.top, origin.y), moved(client.right, origin.x),
            moved(client.bottom, origin.y)};
}

RECT ClientArea(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return ClientToScreenRect(window, client);
}

// The question is a message to the shell, which has no time-out of its own, so it goes on an errand. While the shell
// does not answer in time, the taskbar is where it was last seen. For the capture thread.
RECT ClearOfTaskbar(const RECT& rect, DWORD patienceMs) {
    static APPBARDATA lastSeen{};
    const HWND shell = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (!shell) {
        lastSeen = {};
        return rect;
    }
    const auto asked = std::make_shared<APPBARDATA>();
    asked->cbSize = sizeof *asked;
    if (win32::RunUnlessWindowHangs(
            shell, [asked] { SHAppBarMessage(ABM_GETTASKBARPOS, asked.get()); }, patienceMs)) {
        lastSeen = *asked;
    }
    return WithoutTaskbar(rect, lastSeen.rc, lastSeen.uEdge);
}

void TakeSizeFromRectInScreen(RuvoCaptureConfig& config) {
    config.width = Width(config.rcInScreen);
    config.height = Height(config.rcInScreen);
}

}  // namespace

uint32_t RuvoCaptureSettings::GetCaptureConfig(RuvoCaptureConfigMap& result) {
    SetThreadDpiAwarenessPerMonitor();

    uint32_t code = kConfigBuilt;
    if (m_captureType == RuvoCaptureType::Window) {
        for (auto& [key, target] : m_windowTargets) {
            RuvoCaptureConfig config = NewConfig();
            code = GetWindowCaptureConfig(config, target);
            FinishConfig(std::move(config), result);
        }
    } else {
        RuvoCaptureConfig config = NewConfig();
        code = m_captureType == RuvoCaptureType::Rect ? GetRectCaptureConfig(config) : GetScreenCaptureConfig(config);
        FinishConfig(std::move(config), result);
    }
    std::erase_if(m_lastConfigs, [&](const auto& last) { return !result.contains(last.first); });
    return code;
}

RuvoCaptureConfig RuvoCaptureSettings::NewConfig() const {
    RuvoCaptureConfig config;
    config.systemVersion = m_systemVersion;
    config.captureType = m_captureType;
    config.videoPixelFormat = m_videoPixelFormat;
    config.bDwmComposition = Utility::IsDwmCompositionEnabled();
    return config;
}

void RuvoCaptureSettings::FinishConfig(RuvoCaptureConfig config, RuvoCaptureConfigMap& result) {
    AppendExcludedWindows(config);
    const RuvoTargetKey key = TargetKeyOf(config.id);
    RuvoCaptureConfig& last = m_lastConfigs[key];
    config.bConfigChanged = IsCaptureConfigChanged(config, last);
    if (config.bConfigChanged) {
        writeLogConfig(config);
        last = config;
    }
    result[key] = std::move(config);
}

// Lists the host's excluded windows, except those that the system can be told to leave out by itself.
void RuvoCaptureSettings::AppendExcludedWindows(RuvoCaptureConfig& config) {
    std::erase_if(m_excludedWindows, [](HWND window) { return !IsWindow(window); });
    for (HWND window : m_excludedWindows) {
        if (!IsWindowVisible(window)) {
            continue;
        }
        if (m_systemVersion >= kExcludeFromCaptureVersion && Utility::IsWindowOfCurrentProcess(window)) {
            if (SetWindowDisplayAffinity(window, kExcludeFromCapture)) {
                continue;
            }
            LOG_ERROR(kTag, "%s, SetWindowDisplayAffinity failed, error code: %u", "GetCaptureConfig", LastError());
        }
        config.excludedWindows.push_back(window);
    }
}

uint32_t RuvoCaptureSettings::GetScreenCaptureConfig(RuvoCaptureConfig& config) {
    const auto primary = m_screenManager.GetPrimaryScreen();
    const auto screen = m_targetScreenName.empty() ? primary : m_screenManager.GetScreen(m_targetScreenName);
    if (!IsUsable(primary) || !IsUsable(screen)) {
        return RUVO_ERROR_NO_SCREEN;
    }
    // From now on it is this screen, even if another one becomes the primary.
    m_targetScreenName = screen->GetDeviceName();

    config.strDCDevice = m_targetScreenName;
    config.hMonitor = screen->GetMonitor();
    config.bPrimary = screen == primary;
    config.rcCapture = screen->GetListedMonitorRect();
    config.rcPrimary = config.bPrimary ? config.rcCapture : primary->GetListedMonitorRect();
    AlignRectToEven(config.rcCapture);
    config.rcInScreen = config.rcCapture;
    TakeSizeFromRectInScreen(config);
    return kConfigBuilt;
}

uint32_t RuvoCaptureSettings::GetRectCaptureConfig(RuvoCaptureConfig& config) {
    config.rcCapture = m_targetRect;
    if (!CalcRectInScreen(config)) {
        return RUVO_ERROR_NO_SCREEN;
    }
    TakeSizeFromRectInScreen(config);
    return kConfigBuilt;
}

uint32_t RuvoCaptureSettings::GetWindowCaptureConfig(RuvoCaptureConfig& config, RuvoWindowTarget& target) {
    using enum WindowCaptureMethod;
    if (target.modeOfChoice != m_windowMode) {
        target.modeOfChoice = m_windowMode;
        target.ForgetChosenMethod();
    }
    config.id = target.id;
    config.window.hwnd = target.window;
    config.window.mode = target.modeOfChoice;
    config.window.specialType = target.specialType;
    config.window.patienceMs = GetWindowPatienceMs();

    CheckWindowStatus(config, target);
    config.window.rcWindow = target.last.rect;
    config.rcCapture = m_windowMode == RUVO_WINDOW_MODE_CLIENT_AREA ? ClientArea(target.window) : target.last.rect;
    AlignRectToEven(config.rcCapture);
    CheckWindowCaptureMethod(config, target);

    WindowCaptureMethod& method = config.window.method;
    const bool placed =
        method == Unobscured || method == ScreenCoveredMagnified || (method == Blt && m_targetWindowRect);
    if (!placed) {
        config.rcInScreen = config.rcCapture;
    } else {
        target.targetWindowRect = m_targetWindowRect;
        if (!CalcRectInScreen(config)) {
            return RUVO_ERROR_NO_SCREEN;
        }
        ClipToTargetWindowRect(config, target);
    }
    if (method == Unobscured && m_crossScreen) {
        method = Screen;
    }
    if (CopiesFromScreen(method) && method != Unobscured) {
        config.rcInScreen = ClearOfTaskbar(config.rcInScreen, config.window.patienceMs);
    }
    AlignRectToEven(config.rcInScreen);
    TakeSizeFromRectInScreen(config);

    // A window that knows nothing of DPI draws itself smaller than the system shows it. The screen has it full size.
    if (!placed && !CopiesFromScreen(method) && !target.processDpiAware) {
        const float scale = GetDpiScale(target.window);
        for (int32_t* size : {&config.width, &config.height}) {
            *size = static_cast<int32_t>(RoundUpToEven(static_cast<int64_t>(static_cast<float>(*size) / scale)));
        }
    }

    if (config.width < 0 || config.height < 0) {
        LOG_NOTICE(kTag, "The Capture window is out of the screen area :{%d,%d,%d,%d}", LOG_RECT(config.rcInScreen));
        return RUVO_ERROR_OUTSIDE_SCREEN;
    }
    return kConfigBuilt;
}

// Places rcCapture on the screens, which gives rcInScreen and the primary-screen fields. False without a primary
// screen.
bool RuvoCaptureSettings::CalcRectInScreen(RuvoCaptureConfig& config) {
    const auto primary = m_screenManager.GetPrimaryScreen();
    if (!IsUsable(primary)) {
        return false;
    }
    std::vector<ScreenArea> areas;
    for (const auto& screen : m_screenManager.GetScreens()) {
        areas.push_back({screen->GetListedMonitorRect(), screen == primary});
        if (screen == primary) {
            config.rcPrimary = areas.back().rect;
        }
    }
    const Placement placement = PlaceOnScreens(config.rcCapture, areas);
    config.bPrimary = placement.primary;
    config.rcInScreen = placement.shown;
    AlignRectToEven(config.rcInScreen);
    SetCrossScreen(placement.crossScreen);
    return true;
}

void RuvoCaptureSettings::ClipToTargetWindowRect(RuvoCaptureConfig& config, const RuvoWindowTarget& target) {
    if (!target.targetWindowRect) {
        return;
    }
    const RECT part =
        Utility::Intersection(ClientToScreenRect(target.window, *target.targetWindowRect), config.rcCapture);
    if (Utility::IsRectValid(part)) {
        config.rcInScreen = part;
    }
}

void RuvoCaptureSettings::AlignRectToEven(RECT& rect) const {
    if (NeedsEvenSize()) {
        rect = WithEvenSize(rect);
    }
}

float RuvoCaptureSettings::GetDpiScale(HWND window) const {
    constexpr int kEffectiveDpi = 0;
    UINT x = 0;
    UINT y = 0;
    const bool known =
        IsWin81OrLater() && m_api.getDpiForMonitor &&
        SUCCEEDED(m_api.getDpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), kEffectiveDpi, &x, &y));
    return known && x != 0 ? static_cast<float>(x) / USER_DEFAULT_SCREEN_DPI : 1.0f;
}

bool RuvoCaptureSettings::IsCaptureConfigChanged(const RuvoCaptureConfig& config, const RuvoCaptureConfig& last) {
    if (config.captureType != last.captureType || config.window.hwnd != last.window.hwnd) {
        return true;
    }
    if (config.window.method == WindowCaptureMethod::KeepLastFrame) {
        return false;
    }
    return config.strDCDevice != last.strDCDevice || !Utility::IsRectSameSize(config.rcCapture, last.rcCapture) ||
           config.width != last.width || config.height != last.height;
}

void RuvoCaptureSettings::writeLogConfig(const RuvoCaptureConfig& config) {
    LOG_NOTICE(kTag, "%s, ********************capture config change!******************", __func__);
    LOG_NOTICE(kTag, "captureType:%d", static_cast<int>(config.captureType));
    LOG_NOTICE(kTag, "systemVersion:%d", config.systemVersion);
    LOG_NOTICE(kTag, "videoPixelFormat:%d", config.videoPixelFormat);
    LOG_NOTICE(kTag, "strDCDevice:%s", Utility::WStringToUtf8(config.strDCDevice).c_str());
    LOG_NOTICE(kTag, "rcCapture:{%d,%d,%d,%d}", LOG_RECT(config.rcCapture));
    LOG_NOTICE(kTag, "rcInScreen:{%d,%d,%d,%d}", LOG_RECT(config.rcInScreen));
    LOG_NOTICE(kTag, "width:%d,height:%d", config.width, config.height);
    LOG_NOTICE(kTag, "excludedWindows size:%d", static_cast<int>(config.excludedWindows.size()));
    if (config.captureType == RuvoCaptureType::Window) {
        LOG_NOTICE(kTag, "\t\t\twindow,hwnd:%d", Low32(config.window.hwnd));
        LOG_NOTICE(kTag, "\t\t\twindow,mode:%d", config.window.mode);
        LOG_NOTICE(kTag, "\t\t\twindow,method:%d", static_cast<int>(config.window.method));
    } else {
        const char* kind = config.captureType == RuvoCaptureType::Rect ? "rect" : "screen";
        LOG_NOTICE(kTag, "\t\t\t%s,bPrimary:%d", kind, config.bPrimary);
        LOG_NOTICE(kTag, "\t\t\t%s,rcPrimary:{%d,%d,%d,%d}", kind, LOG_RECT(config.rcPrimary));
    }
    LOG_NOTICE(kTag, "%s, ***********************************************************", __func__);
}
