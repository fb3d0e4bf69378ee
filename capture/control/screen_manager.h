#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/control/screen.h"
#include "capture/win32/module.h"
#include "capture/win32/recursive_mutex.h"

// The list of monitors, and the hidden window that hears of display changes, session changes and mouse clicks.
//
// Init and UnInit belong to the API thread, whose message loop serves the window; WatchMouseClicks must not run beside
// them. Everything else may be called from any thread.
class RuvoScreenManager {
public:
    using ScreenPtr = std::shared_ptr<RuvoScreen>;

    ~RuvoScreenManager();

    void Init();
    void UnInit();

    // A process has one raw-input registration for the mouse. One that the host holds is neither replaced nor removed.
    void WatchMouseClicks(bool watch);

    // Makes the listed screens stale and lists new ones.
    void UpdateMonitors();
    void ClearScreens();

    // Each look-up gives null when there is no such screen.
    uint32_t GetScreenCount() const;
    std::vector<ScreenPtr> GetScreens() const;
    // Counts from 0.
    ScreenPtr GetScreen(uint32_t index) const;
    // The empty name means the primary screen.
    ScreenPtr GetScreen(const std::wstring& name) const;
    // Lists the monitors first when the list is empty.
    ScreenPtr GetPrimaryScreen();
    ScreenPtr FindScreen(HMONITOR monitor) const;
    // The nearest screen.
    ScreenPtr GetScreenFromRect(const RECT& rect) const;
    ScreenPtr GetScreenFromPoint(POINT point) const;
    ScreenPtr GetScreenFromWindow(HWND window) const;

    static RECT GetVirtualDesktopRect();
    // The virtual desktop in physical pixels, as the last listing of the monitors found it; none before the first.
    // Every display change lists the monitors again, so this answers as the system would, without asking it.
    static std::optional<RECT> GetListedDesktopRect();
    // Whether one monitor of that listing holds the whole rectangle; false before the first listing.
    static bool IsOnOneListedMonitor(const RECT& rect);
    // In the primary screen's work area, or else in the virtual desktop.
    void CenterRectInDesktop(RECT& rect, bool useWorkArea);

private:
    static BOOL CALLBACK EnumScreenCallBack(HMONITOR monitor, HDC dc, RECT* rect, LPARAM manager);
    static LRESULT CALLBACK ScreenMonitorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    template <typename Predicate>
    ScreenPtr FirstScreen(Predicate matches) const;

    mutable win32::RecursiveMutex m_lock;  // guards m_screens
    std::vector<ScreenPtr> m_screens;

    win32::UniqueWindow m_window;
    win32::Module m_sessionApi;
    BOOL(WINAPI* m_unregisterSession)(HWND) = nullptr;
    bool m_initialised = false;
};
