#include "capture/control/screen_manager.h"

#include <wtsapi32.h>

#include <algorithm>
#include <optional>

#include "capture/control/capture_log.h"
#include "capture/control/geometry.h"
#include "capture/control/screen_capture_impl.h"
#include "capture/control/utility.h"
#include "capture/win32/dpi.h"
#include "capture/win32/mutex.h"
#include "capture/win32/window.h"

namespace {

constexpr char kTag[] = "Utility";

// The geometry of the last listing of the monitors, in physical pixels.
struct Listing {
    RECT desktop;
    std::vector<RECT> monitors;
};
win32::Mutex g_listingLock;  // guards g_listing
std::optional<Listing> g_listing;

constexpr USHORT kGenericDesktopPage = 1;
constexpr USHORT kMouseUsage = 2;

// The window that this process's raw mouse input goes to, which is null when it follows the focus.
std::optional<HWND> RawMouseTarget() {
    UINT count = 0;
    GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE));
    std::vector<RAWINPUTDEVICE> devices(count);
    GetRegisteredRawInputDevices(devices.data(), &count, sizeof(RAWINPUTDEVICE));
    for (const RAWINPUTDEVICE& device : devices) {
        // Usage 0 stands for the whole page.
        if (device.usUsagePage == kGenericDesktopPage && (device.usUsage == kMouseUsage || device.usUsage == 0)) {
            return device.hwndTarget;
        }
    }
    return std::nullopt;
}

bool IsLeftButtonDown(HRAWINPUT input) {
    // Only the mouse is registered, and its reports fit the record.
    RAWINPUT report{};
    UINT size = sizeof report;
    return GetRawInputData(input, RID_INPUT, &report, &size, sizeof report.header) != static_cast<UINT>(-1) &&
           report.header.dwType == RIM_TYPEMOUSE && (report.data.mouse.usButtonFlags & RI_MOUSE_LEFT_BUTTON_DOWN);
}

}  // namespace

RuvoScreenManager::~RuvoScreenManager() {
    UnInit();
    ClearScreens();
}

void RuvoScreenManager::Init() {
    LOG_NOTICE(kTag, "%s, create a communication window, register raw input devices", __func__);
    m_window = win32::CreateHiddenWindow(win32::ClassNameFor(L"RuvoScreenMonitor", this), ScreenMonitorWndProc);

    m_sessionApi = win32::Module(L"Wtsapi32.dll");
    BOOL(WINAPI * registerSession)(HWND, DWORD) = nullptr;
    m_sessionApi.Find("WTSRegisterSessionNotification", registerSession);
    m_sessionApi.Find("WTSUnRegisterSessionNotification", m_unregisterSession);
    LOG_NOTICE(kTag, "wts module:%p, WTSRegisterSessionNotification:%p, WTSUnRegisterSessionNotification:%p",
               static_cast<void*>(m_sessionApi.get()), reinterpret_cast<void*>(registerSession),
               reinterpret_cast<void*>(m_unregisterSession));
    if (registerSession) {
        registerSession(m_window.get(), NOTIFY_FOR_THIS_SESSION);
    }

    UpdateMonitors();
    m_initialised = true;
}

void RuvoScreenManager::UnInit() {
    if (!m_initialised) {
        return;
    }
    LOG_NOTICE(kTag, "%s", __func__);
    m_initialised = false;
    WatchMouseClicks(false);
    if (m_unregisterSession) {
        m_unregisterSession(m_window.get());
    }
    m_unregisterSession = nullptr;
    m_sessionApi = {};
    m_window.reset();
}

void RuvoScreenManager::WatchMouseClicks(bool watch) {
    if (!m_window) {
        return;
    }
    const std::optional<HWND> target = RawMouseTarget();
    if (watch ? !target : target == m_window.get()) {
        const RAWINPUTDEVICE mouse{kGenericDesktopPage, kMouseUsage, DWORD(watch ? RIDEV_INPUTSINK : RIDEV_REMOVE),
                                   watch ? m_window.get() : nullptr};
        RegisterRawInputDevices(&mouse, 1, sizeof mouse);
    }
}

void RuvoScreenManager::UpdateMonitors() {
    LOG_NOTICE(kTag, "%s", __func__);
    // Held throughout, so that nobody finds the list half filled.
    const std::lock_guard lock(m_lock);
    ClearScreens();
    EnumDisplayMonitors(nullptr, nullptr, EnumScreenCallBack, reinterpret_cast<LPARAM>(this));
    Listing listing;
    {
        const auto physical = win32::SeePhysicalPixels();
        listing.desktop = GetVirtualDesktopRect();
    }
    for (const ScreenPtr& screen : m_screens) {
        listing.monitors.push_back(screen->GetListedMonitorRect());
    }
    {
        const std::lock_guard listed(g_listingLock);
        g_listing = std::move(listing);
    }
    LOG_NOTICE(kTag, "%s, Monitor size: %d,EnumDisplayMonitor errorCode: %d", __func__, GetScreenCount(), LastError());
}

BOOL CALLBACK RuvoScreenManager::EnumScreenCallBack(HMONITOR monitor, HDC, RECT*, LPARAM manager) {
    if (!manager) {
        return FALSE;
    }
    auto& self = *reinterpret_cast<RuvoScreenManager*>(manager);
    const std::lock_guard lock(self.m_lock);
    const auto& screen = self.m_screens.emplace_back(std::make_shared<RuvoScreen>(monitor, self.GetScreenCount() + 1));
    LOG_NOTICE(kTag, "%s, screen name:%s", __func__, Utility::WStringToUtf8(screen->GetDeviceName()).c_str());
    return TRUE;
}

void RuvoScreenManager::ClearScreens() {
    const std::lock_guard lock(m_lock);
    for (const ScreenPtr& screen : m_screens) {
        screen->SetStale(true);
    }
    m_screens.clear();
}

uint32_t RuvoScreenManager::GetScreenCount() const {
    const std::lock_guard lock(m_lock);
    return static_cast<uint32_t>(m_screens.size());
}

std::vector<RuvoScreenManager::ScreenPtr> RuvoScreenManager::GetScreens() const {
    const std::lock_guard lock(m_lock);
    return m_screens;
}

template <typename Predicate>
RuvoScreenManager::ScreenPtr RuvoScreenManager::FirstScreen(Predicate matches) const {
    const std::lock_guard lock(m_lock);
    const auto found = std::ranges::find_if(m_screens, [&](const ScreenPtr& screen) { return matches(*screen); });
    return found != m_screens.end() ? *found : nullptr;
}

RuvoScreenManager::ScreenPtr RuvoScreenManager::GetScreen(uint32_t index) const {
    const std::lock_guard lock(m_lock);
    if (index >= m_screens.size()) {
        LOG_ERROR(kTag, "%s, index %u is invalid", __func__, index);
        return nullptr;
    }
    return m_screens[index];
}

RuvoScreenManager::ScreenPtr RuvoScreenManager::GetScreen(const std::wstring& name) const {
    ScreenPtr found = FirstScreen(
        [&](const RuvoScreen& screen) { return name.empty() ? screen.IsPrimary() : screen.GetDeviceName() == name; });
    if (!found) {
        LOG_ERROR(kTag, "%s, device %s NOT found", __func__, Utility::WStringToUtf8(name).c_str());
    }
    return found;
}

RuvoScreenManager::ScreenPtr RuvoScreenManager::GetPrimaryScreen() {
    const std::lock_guard lock(m_lock);
    if (m_screens.empty()) {
        UpdateMonitors();
    }
    ScreenPtr found = FirstScreen([](const RuvoScreen& screen) { return screen.IsPrimary(); });
    if (!found) {
        LOG_ERROR(kTag, "%s, NOT found", __func__);
    }
    return found;
}

RuvoScreenManager::ScreenPtr RuvoScreenManager::FindScreen(HMONITOR monitor) const {
    return FirstScreen([=](const RuvoScreen& screen) { return screen.GetMonitor() == monitor; });
}

RuvoScreenManager::ScreenPtr RuvoScreenManager::GetScreenFromRect(const RECT& rect) const {
    return FindScreen(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST));
}

RuvoScreenManager::ScreenPtr RuvoScreenManager::GetScreenFromPoint(POINT point) const {
    return FindScreen(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST));
}

RuvoScreenManager::ScreenPtr RuvoScreenManager::GetScreenFromWindow(HWND window) const {
    return FindScreen(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

RECT RuvoScreenManager::GetVirtualDesktopRect() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::optional<RECT> RuvoScreenManager::GetListedDesktopRect() {
    const std::lock_guard lock(g_listingLock);
    return g_listing ? std::optional(g_listing->desktop) : std::nullopt;
}

bool RuvoScreenManager::IsOnOneListedMonitor(const RECT& rect) {
    const std::lock_guard lock(g_listingLock);
    return g_listing && std::ranges::any_of(g_listing->monitors, [&](const RECT& monitor) {
               return Utility::IsRectEqual(Utility::Intersection(rect, monitor), rect);
           });
}

void RuvoScreenManager::CenterRectInDesktop(RECT& rect, bool useWorkArea) {
    if (!useWorkArea) {
        rect = Centered(rect, GetVirtualDesktopRect());
    } else if (const ScreenPtr primary = GetPrimaryScreen()) {
        primary->CenterRect(rect, true);
    }
}

LRESULT CALLBACK RuvoScreenManager::ScreenMonitorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_WTSSESSION_CHANGE:
            LOG_NOTICE(kTag, "WM_WTSSESSION_CHANGE wParam:%p", reinterpret_cast<void*>(wParam));
            break;
        case WM_DISPLAYCHANGE:
            if (const auto instance = RuvoScreenCaptureImpl::GetInstance()) {
                LOG_NOTICE(kTag, "%s, recv WM_DISPLAYCHANGE", __func__);
                instance->UpdateScreen(true);
            }
            break;
        case WM_INPUT:
            if (const auto instance = RuvoScreenCaptureImpl::GetInstance();
                instance && IsLeftButtonDown(reinterpret_cast<HRAWINPUT>(lParam))) {
                instance->OnMouseLeftButtonDown();
            }
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
