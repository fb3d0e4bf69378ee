#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "capture/control/capture_settings.h"
#include "capture/control/main_thread.h"
#include "capture/pipeline/queue_runner.h"
#include "capture/pipeline/video_frame.h"
#include "capture/win32/mutex.h"
#include "capture/win32/recursive_mutex.h"

class CRUVOTaskIO;
class RuvoCaptureManager;
class RuvoCaptureProvider;
class RuvoThumbnailProxy;

// The one object behind the exports. It owns the parts of the library and hands the exports' work to the API thread.
//
// Any thread may call the public functions. The pipeline and the two flags belong to the API thread; until that runs,
// to whichever caller holds m_inlineLock.
class RuvoScreenCaptureImpl : public std::enable_shared_from_this<RuvoScreenCaptureImpl> {
public:
    // Creates it on first use. Null once the process is exiting.
    static std::shared_ptr<RuvoScreenCaptureImpl> GetInstance();

    ~RuvoScreenCaptureImpl();

    CRUVOTaskIO* GetLoggerTask() const { return m_loggerTask; }
    RUVO::BASE::CRuvoQueueRunner* GetQueueRunner() { return &m_queueRunner; }
    RuvoCaptureSettings* GetCaptureSettings() { return &m_settings; }
    // Null before init and after uninit. The reference stays good through an uninit.
    std::shared_ptr<RuvoThumbnailProxy> GetThumbnailProxy() const;

    // Life cycle: screen_capture_impl.cpp

    void Init();
    void UnInit();
    bool SetLogLevel(uint32_t level, const char* folder);
    void registerCallback(RuvoCallbackType type, RuvoCallbackEntry::Untyped callback, void* userData);
    void StartCapture();
    void StopCapture();
    bool IsCapture();

    // Queries: impl_queries.cpp

    const char* GetWindowScreen(HWND window);
    RuvoScreenCaptureScreenItem* EnumScreenList(uint32_t* count);
    void FreeScreenList(RuvoScreenCaptureScreenItem* list);
    RuvoScreenCaptureWindowItem* EnumWindowList(bool includeIconic, uint32_t* count);
    void FreeWindowList(RuvoScreenCaptureWindowItem* list);
    bool GetWindowRect(HWND window, RECT* rect);

    // Changes: impl_setters.cpp. Each copies its arguments and returns at once.

    void UpdateScreen(bool notify);
    void OnMouseLeftButtonDown();
    void SetFPS(uint32_t fps);
    void SetExcludedWindows(const HWND* windows, int32_t count, bool add);
    void SetCoverExcludedWindows(const HWND* windows, int32_t count, bool add);
    void SetTimeStampOffset(uint64_t offset);
    void SetResolutionMode(uint32_t mode);
    void SetResolution(int32_t width, int32_t height);
    void SetCursorExtent(bool everywhere);
    void SetCursorVisible(bool visible);
    void EnableMouseClickAnimation(bool enable);
    void SetWindowActive(bool active);
    void setCaptureVideoPixelFormat(uint32_t format);
    bool SetTargetWindow(HWND window);
    bool SetTargetWindows(const HWND* windows, int32_t count, bool add);
    bool SetTargetWindowsAndConfig(const RuvoScreenCaptureWindowConfig* configs, int32_t count, bool add);
    bool SetTargetWindowMode(uint32_t mode);
    bool SetTargetWindowMethod(uint32_t method);
    bool SetTargetWindowRect(int32_t left, int32_t top, int32_t width, int32_t height);
    bool SetTargetRect(int32_t left, int32_t top, int32_t width, int32_t height);
    bool SetTargetScreen(const char* name);
    bool EnableExcludeSameProcess(bool enable);
    bool EnableCaptureScreenWithEfficientWay(bool enable);

private:
    static constexpr char kTag[] = "Impl";

    struct Holder;
    static Holder* CreateInstance();
    static void RegisterInstanceCleanup();
    static void DestroyInstance();

    RuvoScreenCaptureImpl();

    // Until the API thread runs, both call the function at once.
    void RunInMainThreadSync(std::function<void()> function);
    void RunInMainThreadAsync(std::function<void()> function);
    bool RunInlineBeforeInit(const std::function<void()>& function);

    // Calls a setter of the settings on the API thread, with the provider of that moment as its queue. Always true.
    template <typename Setter, typename... Arguments>
    bool PostChange(Setter setter, Arguments... arguments);

    void DoInit();
    void DoUnInit();
    std::shared_ptr<RuvoThumbnailProxy> ExchangeThumbnailProxy(std::shared_ptr<RuvoThumbnailProxy> proxy);
    void DoStartCapture();
    void DoStopCapture();
    bool DoIsCapture() const;
    std::vector<RuvoScreenCaptureScreenItem> DoEnumScreenList();
    // Appends the monitor to the list of RuvoScreenCaptureScreenItem that `list` points to.
    static BOOL CALLBACK EnumScreenCallBack(HMONITOR monitor, HDC dc, RECT* rect, LPARAM list);
    std::string DoGetWindowScreen(HWND window);
    std::string GetPrimaryScreenName();
    static void LogOsVersionInfo();

    void ProviderStartTask();
    RuvoCaptureFrameMap ProviderCaptureTask();
    void ProviderStopTask();

    CRUVOTaskIO* const m_loggerTask;  // runs until the process ends
    RUVO::BASE::CRuvoQueueRunner m_queueRunner;
    RuvoCaptureSettings m_settings;
    std::unique_ptr<RuvoCaptureManager> m_pManager;
    std::unique_ptr<RuvoCaptureProvider> m_pProvider;

    mutable win32::Mutex m_thumbnailLock;  // guards the pointer below, which the host's threads read
    std::shared_ptr<RuvoThumbnailProxy> m_pThumbnailProxy;

    win32::RecursiveMutex m_inlineLock;  // guards the start of the API thread, and the work done without it
    RuvoMainThread m_mainThread;

    bool m_capturing = false;  // a start was asked for and no stop since
    std::atomic<bool> m_initialised = false;
};
