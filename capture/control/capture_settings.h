#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/control/callbacks.h"
#include "capture/control/capture_config.h"
#include "capture/control/screen_manager.h"
#include "capture/control/window_target.h"
#include "capture/win32/module.h"
#include "capture/win32/mutex.h"
#include "capture/win32/window.h"

class IRuvoCaptureTaskQueue;

enum class RuvoTargetMode : uint32_t { Screen = 0, Rect = 1, Window = 2, WindowsByHandle = 3, WindowsById = 4 };

// The ring that marks a mouse click.
struct RuvoClickState {
    static constexpr int32_t kIdle = -1;
    static constexpr int32_t kSteps = 5;

    POINT position{};
    int32_t step = kIdle;
};

// The host's choices, and what a capture carries from one tick to the next.
//
// The callback registry is for any thread. Init, UnInit and the setters belong to the API thread. All the rest, the
// setters' changes included, belongs to the capture thread while a task queue exists, and to the API thread otherwise;
// so only the few fields that both read are atomic.
class RuvoCaptureSettings {
public:
    static constexpr char kTag[] = "CaptureSettings";

    // Life, callbacks and clocks: capture_settings.cpp

    void Init();
    // Forgets the callbacks and the target; the other choices stay for the next Init.
    void UnInit();

    void RegisterCallback(RuvoCallbackType type, RuvoCallbackEntry::Untyped callback, void* userData);
    // A copy, to be called without the registry's lock.
    RuvoCallbackEntry GetCallback(RuvoCallbackType type) const;
    void NotifyCaptureError(uint32_t code) const;
    void NotifyWindowStatus(HWND window, uint32_t status, RECT rect) const;
    void NotifyWindowMoved(HWND window, const RECT& rect) const;

    // The performance counter's clocks work from Init on.
    static int64_t QueryPerformanceCounter();
    int64_t GetPerformanceFrequency() const { return m_counterFrequency; }
    uint64_t GetTickNs() const { return TicksToNs(QueryPerformanceCounter()); }
    uint64_t TicksToNs(uint64_t ticks) const;
    uint64_t NsToTicks(uint64_t ns) const;
    static uint64_t GetSystemTimeMs();
    // A frame's reference time in milliseconds.
    uint64_t GetTimeStamp() const { return GetSystemTimeMs() - m_innerTimeStamp + m_timeStampOffset; }

    uint32_t GetFPS() const { return m_fps; }
    uint64_t GetInterval() const { return m_intervalNs; }
    // The longest that the capture thread waits for the thread of a window: a small part of the frame interval, so that
    // a window that stops answering slows down no target.
    DWORD GetWindowPatienceMs() const;
    // Gives the calling thread that time for all its waits on windows until the next call, for the capture pass that
    // begins: so that however many windows are slow or stop answering, a pass waits for them no longer than for one.
    void BeginWindowWaits() const;
    uint32_t GetResolutionMode() const { return m_resolutionMode; }
    // The host's resolution, unless its frames in the pixel format in effect would exceed kMaxFrameBytes: then none,
    // and the frames come as captured. Judged anew whenever either changes, so the order of the two does not matter.
    SIZE GetResolution() const;
    bool HasResolution() const { return GetResolution().cx > 0; }
    RuvoTargetMode GetTargetMode() const { return m_targetMode; }
    // True when the cursor is drawn over any window, false when only over the target's program.
    bool GetCursorExtent() const { return m_cursorEverywhere; }
    bool IsCursorVisible() const { return m_cursorVisible; }
    bool IsEfficientWay() const { return m_efficientWay; }
    bool IsCrossScreen() const { return m_crossScreen; }
    void SetCrossScreen(bool crossScreen) { m_crossScreen = crossScreen; }
    // Null unless a ring is to be drawn. Whoever draws it advances the step.
    RuvoClickState* GetClickAnimation();
    static uint32_t GetWindowProcessId(HWND window);

    bool IsWin10OrLater() const;
    bool IsWin81OrLater() const;
    bool IsWin8OrLater() const;
    bool IsWin7OrLater() const;

    // Makes the calling thread see physical pixels from now on.
    static void SetThreadDpiAwarenessPerMonitor();
    bool IsProcessDpiAware(HWND window) const;

    // Whether a capture can start. A target screen that is gone is replaced by the primary one.
    bool IsTargetValid();
    // In physical pixels, as the capture sees it. For any thread.
    static bool IsRectInVirtualDesktop(const RECT& rect);

    // Setters: settings_setters.cpp. Each checks its arguments at once, then leaves the change to the queue, or without
    // one makes it there and then. False means that the arguments were refused.

    using Queue = IRuvoCaptureTaskQueue*;
    void SetFPS(uint32_t fps, Queue queue);
    void SetExcludedWindows(std::vector<HWND> windows, bool add, Queue queue);
    void SetCoverExcludedWindows(std::vector<HWND> windows, bool add, Queue queue);
    void SetTimeStampOffset(uint64_t offset, Queue queue);
    void SetResolutionMode(uint32_t mode, Queue queue);
    void SetResolution(int32_t width, int32_t height, Queue queue);
    bool SetTargetWindow(HWND window, Queue queue);
    bool SetTargetWindows(std::vector<HWND> windows, bool add, Queue queue);
    bool SetTargetWindowsAndConfig(std::vector<RuvoTargetWindowAndConfig> entries, bool add, Queue queue);
    bool SetTargetWindowMode(uint32_t mode, Queue queue);
    bool SetTargetWindowMethod(uint32_t method, Queue queue);
    bool SetTargetWindowRect(int32_t x, int32_t y, int32_t width, int32_t height, Queue queue);
    bool SetTargetRect(int32_t x, int32_t y, int32_t width, int32_t height, Queue queue);
    bool SetTargetScreen(const char* name, Queue queue);
    void ResetConfig(Queue queue);
    void UpdateScreen(bool notify, Queue queue);
    void EnableMouseClickAnimation(bool enable, Queue queue);
    void SetCursorExtent(bool everywhere, Queue queue);
    void SetCursorVisible(bool visible, Queue queue);
    void SetWindowActive(bool active, Queue queue);
    void StartClickAnimation(Queue queue);
    void SetCaptureVideoPixelFormat(uint32_t format, Queue queue);
    void SetExcludeSameProcess(bool exclude) { m_excludeSameProcess = exclude; }
    void SetEfficientWay(bool efficient) { m_efficientWay = efficient; }

    // The configuration builder: settings_config_builder.cpp

    // Describes every target for this tick, and on the way reports what happened to window targets. Returns 0, or the
    // error code of the last target.
    uint32_t GetCaptureConfig(RuvoCaptureConfigMap& result);
    static bool IsCaptureConfigChanged(const RuvoCaptureConfig& config, const RuvoCaptureConfig& last);

private:
    static constexpr uint32_t kConfigBuilt = 0;

    // The system functions that older versions of Windows lack; each is null when missing. The libraries stay loaded
    // from one Init to the next, because not all of them give back what they take each time they are loaded.
    struct OptionalApi {
        void Load(bool hasShcore);

        win32::Module shcore;
        win32::Module winmm;
        HRESULT(WINAPI* getDpiForMonitor)(HMONITOR, int type, UINT* x, UINT* y) = nullptr;
        HRESULT(WINAPI* getProcessDpiAwareness)(HANDLE, int* awareness) = nullptr;
        UINT(WINAPI* timeBeginPeriod)(UINT) = nullptr;
        UINT(WINAPI* timeEndPeriod)(UINT) = nullptr;
    };

    // settings_setters.cpp
    template <typename... Parameters, typename... Arguments>
    void Apply(Queue queue, void (RuvoCaptureSettings::*change)(Parameters...), Arguments... arguments);
    void ApplyFPS(uint32_t fps);
    void ApplyExcludedWindows(const std::vector<HWND>& windows, bool add);
    void ApplyCoverExcludedWindows(const std::vector<HWND>& windows, bool add);
    void ApplyTimeStampOffset(uint64_t offset);
    void ApplyTargetWindow(HWND window);
    void ApplyTargetWindows(const std::vector<HWND>& windows, bool add);
    void ApplyTargetWindowsAndConfig(const std::vector<RuvoTargetWindowAndConfig>& entries, bool add);
    void ApplyTargetWindowMode(uint32_t mode);
    void ApplyTargetWindowRect(const RECT& rect);
    void ApplyTargetRect(const RECT& rect);
    void ApplyTargetScreen(const std::wstring& name);
    void ApplyResetConfig();
    void ApplyUpdateScreen(bool notify);
    void ApplyMouseClickAnimation(bool enable);
    void ApplyCursorExtent(bool everywhere);
    void ApplyCursorVisible(bool visible);
    void ApplyWindowActive(bool active);
    void SwitchTarget(RuvoTargetMode mode, RuvoCaptureType type);
    void RevokeRestores();
    void SwitchToWindowTargets(RuvoTargetMode mode);
    RuvoWindowTarget& WatchWindow(RuvoTargetKey key, int32_t id, HWND window);

    // settings_config_builder.cpp
    RuvoCaptureConfig NewConfig() const;
    void FinishConfig(RuvoCaptureConfig config, RuvoCaptureConfigMap& result);
    uint32_t GetScreenCaptureConfig(RuvoCaptureConfig& config);
    uint32_t GetRectCaptureConfig(RuvoCaptureConfig& config);
    uint32_t GetWindowCaptureConfig(RuvoCaptureConfig& config, RuvoWindowTarget& target);
    bool CalcRectInScreen(RuvoCaptureConfig& config);
    static void ClipToTargetWindowRect(RuvoCaptureConfig& config, const RuvoWindowTarget& target);
    void AppendExcludedWindows(RuvoCaptureConfig& config);
    bool NeedsEvenSize() const { return IsYuvFormat(m_videoPixelFormat); }
    // The bytes of a frame of the host's resolution in the pixel format in effect; 0 without a resolution.
    uint64_t GetResolutionFrameBytes() const;
    // After a change of either: a resolution that the pixel format in effect refuses is logged.
    void LogRefusedResolution(const char* change) const;
    void AlignRectToEven(RECT& rect) const;
    float GetDpiScale(HWND window) const;
    static void writeLogConfig(const RuvoCaptureConfig& config);

    // settings_window_checks.cpp
    void CheckWindowStatus(RuvoCaptureConfig& config, RuvoWindowTarget& target);
    bool UpdateRelatedWindows(RuvoCaptureConfig& config, RuvoWindowTarget& target, const RECT& rect);
    // The EnumWindows callback: calls the std::function<void(HWND)> that `context` points to, if any, and goes on.
    static BOOL CALLBACK EnumWindowsProc(HWND window, LPARAM context);
    static void OnRelatedWindowFound(const RuvoCaptureSettings& settings, RuvoWindowTarget& target, HWND window);
    void CheckProcessWindowStatus(const std::vector<HWND>& windows, RuvoWindowTarget& target) const;
    void CheckWindowCaptureMethod(RuvoCaptureConfig& config, RuvoWindowTarget& target) const;
    // Nothing while the window does not answer in time, and the choice waits.
    std::optional<WindowCaptureMethod> ChooseWindowCaptureMethod(RuvoWindowTarget& target) const;
    static win32::WindowAnswer IsSupportMethod(HWND window, WindowCaptureMethod method, DWORD patienceMs,
                                               win32::LatePrint& late);
    static void CheckWindowSpecialType(RuvoWindowTarget& target);

    bool m_initialised = false;
    RuvoScreenManager m_screenManager;
    uint32_t m_knownScreenCount = 0;  // that the host has been told of; a silent refresh leaves it
    OptionalApi m_api;
    int64_t m_counterFrequency = 0;
    uint32_t m_systemVersion = 0;

    mutable win32::Mutex m_callbackLock;  // guards m_callbacks and nothing else
    std::map<RuvoCallbackType, RuvoCallbackEntry> m_callbacks;

    uint32_t m_fps = 15;
    uint64_t m_intervalNs = 66'000'000;
    uint64_t m_timeStampOffset = 0;
    uint64_t m_innerTimeStamp = 0;  // the system time at which the offset was set
    uint32_t m_resolutionMode = RUVO_RESOLUTION_MODE_FIT;
    SIZE m_resolution{};
    std::atomic<uint32_t> m_videoPixelFormat = RUVO_PIXEL_FORMAT_BGRA;
    std::atomic<bool> m_efficientWay = false;
    std::vector<HWND> m_excludedWindows;

    bool m_cursorVisible = true;
    bool m_cursorEverywhere = true;
    bool m_clickAnimation = false;
    RuvoClickState m_click;

    RuvoTargetMode m_targetMode = RuvoTargetMode::Screen;
    RuvoCaptureType m_captureType = RuvoCaptureType::Screen;
    std::wstring m_targetScreenName;  // empty means the primary screen
    RECT m_targetRect{};
    bool m_crossScreen = false;  // of the rectangle that was last placed on the screens
    RuvoCaptureConfigMap m_lastConfigs;

    std::map<RuvoTargetKey, RuvoWindowTarget> m_windowTargets;
    uint32_t m_windowMode = RUVO_WINDOW_MODE_AUTOMATIC;
    std::atomic<WindowCaptureMethod> m_windowMethod = WindowCaptureMethod::None;  // overrides the mode's choice
    std::optional<RECT> m_targetWindowRect;                                       // in client coordinates
    std::vector<HWND> m_coverExcludedWindows;
    std::atomic<bool> m_excludeSameProcess = false;
    bool m_windowActive = true;
};
