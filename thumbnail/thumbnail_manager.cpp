#include "thumbnail/thumbnail_manager.h"

#include <algorithm>
#include <utility>

#include "capture/control/utility.h"
#include "capture/control/window_enumeration.h"
#include "capture/win32/dpi.h"
#include "capture/win32/window.h"
#include "thumbnail/thumbnail_log.h"

namespace {

constexpr UINT_PTR kPollTimer = 1111;
constexpr UINT kPollIntervalMs = 500;

// The UTF-8 bytes of two Chinese words, read in code page 936. Hosts know these very code units.
constexpr wchar_t kScreenWord[] = L"\u705E\u5FD3\u7BB7";
constexpr wchar_t kDesktopWord[] = L"\u5997\u5C84\u6F70";

// The window procedure's way to the manager. Belongs to the monitor window's thread.
RuvoThumbnailManager* g_thumbnailManager = nullptr;

// Asks the monitor window to set its timer, which only its own thread can. Registered, as the window may be the host's.
UINT StartPollMessage() {
    static const UINT message = RegisterWindowMessageW(L"RuvoThumbnailStartPoll");
    return message;
}

void LogTimerFailure() {
    LOG_NOTICE(kThumbnailTag, "SetMonitorTimer error, GetLastError=%d", LastError());
}

void SetPollTimer(HWND window) {
    if (!SetTimer(window, kPollTimer, kPollIntervalMs, nullptr)) {
        LogTimerFailure();
    }
}

// ruvo_screencapture_set_target_screen takes such a title for the device name.
std::wstring ScreenTitle(size_t index, const std::wstring& deviceName) {
    return kScreenWord + std::to_wstring(index + 1) + L"----" + deviceName;
}

// As a display change reports the screen: a device without a name is called the desktop.
std::wstring ChangedScreenTitle(size_t index, const std::wstring& deviceName) {
    constexpr size_t kLongestName = 260;
    constexpr size_t kCutName = 256;
    if (deviceName.empty()) {
        return ScreenTitle(index, kDesktopWord);
    }
    return ScreenTitle(index, deviceName.size() > kLongestName ? deviceName.substr(0, kCutName) : deviceName);
}

void RunShowCommand(HWND window, uint32_t command) {
    switch (command) {
        case RUVO_THUMBNAIL_SHOW_BRING_TO_FRONT:
            Utility::BringWindowToFront(window);
            break;
        case RUVO_THUMBNAIL_SHOW_HIDE:
            ShowWindow(window, SW_HIDE);
            break;
        case RUVO_THUMBNAIL_SHOW_MAXIMIZE:
            ShowWindow(window, SW_MAXIMIZE);
            SetForegroundWindow(window);
            break;
        case RUVO_THUMBNAIL_SHOW_MINIMIZE:
            ShowWindow(window, SW_MINIMIZE);
            break;
        case RUVO_THUMBNAIL_SHOW_SWITCH_TO:
            SwitchToThisWindow(window, FALSE);
            break;
    }
}

}  // namespace

bool RuvoThumbnailManager::InitThumbnail(HWND window, ChangeCallback callback) {
    LOG_NOTICE(kThumbnailTag, "%s, start!", __func__);
    const HWND monitorWindow = window ? Subclass(window) : CreateMonitorWindow();
    if (!monitorWindow) {
        return false;
    }
    g_thumbnailManager = this;
    m_callback = std::move(callback);
    const std::lock_guard lock(m_lock);
    m_monitorWindow = monitorWindow;
    return true;
}

HWND RuvoThumbnailManager::Subclass(HWND window) {
    const LONG_PTR previous = SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MonitorWndProc));
    if (previous == 0) {
        LOG_ERROR(kThumbnailTag, "%s, SetwindowLong failed! errorcode = %d", "InitThumbnail", LastError());
        return nullptr;
    }
    m_previousProcedure = reinterpret_cast<WNDPROC>(previous);
    return window;
}

HWND RuvoThumbnailManager::CreateMonitorWindow() {
    m_hiddenWindow = win32::CreateHiddenWindow(MonitorClassName(), MonitorWndProc);
    LOG_NOTICE(kThumbnailTag, "createMonitorWindow 0x%08X, GetLastError=%d, wcex.lpfnWndProc:0x%08X",
               Low32(m_hiddenWindow.get()), LastError(), Low32(reinterpret_cast<void*>(MonitorWndProc)));
    return m_hiddenWindow.get();
}

std::wstring RuvoThumbnailManager::MonitorClassName() const {
    return win32::ClassNameFor(L"RuvoThunmbnailMonitor", this);
}

bool RuvoThumbnailManager::UninitThumbnail() {
    LOG_NOTICE(kThumbnailTag, "%s, start!", __func__);
    g_thumbnailManager = nullptr;
    HWND window = nullptr;
    {
        const std::lock_guard lock(m_lock);
        window = std::exchange(m_monitorWindow, nullptr);
        m_lastId = ThumbnailWindows::kNoId;
        m_thumbnails.clear();
        m_sources.clear();
    }
    KillTimer(window, kPollTimer);
    if (const WNDPROC previous = std::exchange(m_previousProcedure, nullptr)) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    } else {
        m_hiddenWindow.reset();
        // The next manager has another address, and so another class.
        UnregisterClassW(MonitorClassName().c_str(), GetModuleHandleW(nullptr));
    }
    return true;
}

LRESULT CALLBACK RuvoThumbnailManager::MonitorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    RuvoThumbnailManager* const manager = g_thumbnailManager;
    if (!manager) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_DISPLAYCHANGE) {
        manager->ScreenChange();
    } else if (message == WM_TIMER && wParam == kPollTimer) {
        // The interval runs from the end of a poll, however slow that is.
        KillTimer(window, kPollTimer);
        manager->CheckWindowsChange();
        SetPollTimer(window);
    } else if (message == StartPollMessage()) {
        SetPollTimer(window);
    }
    const WNDPROC previous = manager->m_previousProcedure;
    return previous ? CallWindowProcW(previous, window, message, wParam, lParam)
                    : DefWindowProcW(window, message, wParam, lParam);
}

bool RuvoThumbnailManager::FindThumbnailWindows(std::vector<SourcePtr>& list) {
    LOG_NOTICE(kThumbnailTag, "%s, start!", __func__);
    list.clear();
    const auto add = [&](const Source& source) {
        const auto& entry = list.emplace_back(std::make_shared<ThumbnailWindows>());
        entry->id = AddSource(source);
        entry->window = source.window;
    };

    // All ids are given out in one go, or a poll in between would take the missing windows for new ones.
    std::unique_lock lock(m_lock);
    if (!m_monitorWindow) {
        // Uninitialised, maybe while the call was on its way: what it listed would outlive the uninit.
        return false;
    }
    ++m_listings;
    m_thumbnails.clear();
    m_sources.clear();
    CalculateScreensRect();
    const std::vector<ThumbnailScreenInfo> screens = m_screens;
    for (const ThumbnailScreenInfo& screen : screens) {
        add({m_desktopWindow, screen.deviceName});
    }
    std::vector<HWND> windows;
    EnumCapturableWindows(windows);
    for (HWND window : windows) {
        add({window, std::nullopt});
    }
    // No poll while the pictures are made: the host could not place its reports before it has the list.
    ++m_listingsUnderWay;
    lock.unlock();

    for (size_t i = 0; i < list.size(); ++i) {
        ThumbnailWindows& entry = *list[i];
        if (i < screens.size()) {
            entry.type = ThumbnailWindows::Type::Screen;
            entry.title = ScreenTitle(i, screens[i].deviceName);
            GetSnapshotBitsFromWindow(nullptr, entry.snapshot, true, screens[i].rect);
        } else {
            entry.title = Utility::GetWindowTitle(entry.window);
            GetIconBitsFromWindow(entry.window, entry.icon);
            GetSnapshotBitsFromWindow(entry.window, entry.snapshot, false, {});
        }
    }

    lock.lock();
    --m_listingsUnderWay;
    if (m_monitorWindow && !PostMessageW(m_monitorWindow, StartPollMessage(), 0, 0)) {
        LogTimerFailure();
    }
    lock.unlock();
    LOG_NOTICE(kThumbnailTag, "%s, SourceWindows count = %d!", __func__, static_cast<int>(list.size()));
    return true;
}

int RuvoThumbnailManager::AddSource(Source source) {
    m_sources[++m_lastId] = std::move(source);
    return m_lastId;
}

RuvoThumbnailManager::Source RuvoThumbnailManager::GetSource(int id) const {
    const std::lock_guard lock(m_lock);
    const auto found = m_sources.find(id);
    return found != m_sources.end() ? found->second : Source{};
}

uint64_t RuvoThumbnailManager::CurrentListing() const {
    const std::lock_guard lock(m_lock);
    return m_listings;
}

bool RuvoThumbnailManager::RegisterThumbnail(HWND destination, int sourceId, const wchar_t* name,
                                             const RECT* destinationRect, const RECT* clipRect) {
    const auto thumbnail = std::make_shared<RuvoThumbnail>();
    // Before the lock, because asking a window of this thread for its title runs its procedure.
    thumbnail->SetName(name ? name : Utility::GetWindowTitle(GetSource(sourceId).window));

    const std::lock_guard lock(m_lock);
    if (!m_monitorWindow) {
        return false;
    }
    const Source source = GetSource(sourceId);
    m_sources.erase(sourceId);
    if (!source.screen) {
        thumbnail->Register(destination, source.window, destinationRect, clipRect, nullptr);
    } else if (const auto screen = std::ranges::find(m_screens, *source.screen, &ThumbnailScreenInfo::deviceName);
               screen != m_screens.end()) {
        thumbnail->Register(destination, source.window, destinationRect, clipRect, &screen->inDesktop);
    } else {
        // The monitor was unplugged since it was listed, and there is nothing to show.
        thumbnail->SetSourceWindow(source.window);
    }
    m_thumbnails[sourceId] = {thumbnail, source.screen.has_value()};
    return true;
}

bool RuvoThumbnailManager::UnregisterThumbnail(int sourceId) {
    const std::lock_guard lock(m_lock);
    m_thumbnails.erase(sourceId);
    return true;
}

bool RuvoThumbnailManager::UpdateThumbnail(int sourceId, const RECT* destinationRect, const RECT* clipRect) {
    const std::shared_ptr<RuvoThumbnail> thumbnail = GetThumbnail(sourceId);
    return thumbnail && thumbnail->UpdateThumbnail(destinationRect, clipRect);
}

std::shared_ptr<RuvoThumbnail> RuvoThumbnailManager::GetThumbnail(int sourceId) const {
    const std::lock_guard lock(m_lock);
    const auto found = m_thumbnails.find(sourceId);
    return found != m_thumbnails.end() ? found->second.thumbnail : nullptr;
}

int RuvoThumbnailManager::GetThumbnailIdBySource(HWND window) const {
    const std::lock_guard lock(m_lock);
    for (const auto& [id, registration] : m_thumbnails) {
        if (registration.thumbnail->GetSourceWindow() == window) {
            return id;
        }
    }
    return -1;
}

bool RuvoThumbnailManager::ShowSourceWindow(HWND window, uint32_t command) {
    LOG_NOTICE(kThumbnailTag, "%s, start! Cmd = %d", __func__, command);
    if (IsWindow(window)) {
        win32::RunUnlessWindowHangs(window, [=] { RunShowCommand(window, command); });
    }
    return true;
}

BOOL CALLBACK RuvoThumbnailManager::EnumMonitorProc(HMONITOR monitor, HDC, RECT* rect, LPARAM screens) {
    ThumbnailScreenInfo& screen = reinterpret_cast<std::vector<ThumbnailScreenInfo>*>(screens)->emplace_back();
    screen.deviceName = Utility::GetMonitorName(monitor);
    // The display settings are in true pixels, as DWM's rectangles are, whatever the host knows of DPI.
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsW(screen.deviceName.c_str(), ENUM_CURRENT_SETTINGS, &mode);
    const auto [left, top] = mode.dmPosition;
    screen.rect = {left, top, left + static_cast<LONG>(mode.dmPelsWidth), top + static_cast<LONG>(mode.dmPelsHeight)};
    if (!Utility::IsRectValid(screen.rect)) {
        // Not every device has settings to tell.
        screen.rect = *rect;
    }
    return TRUE;
}

void RuvoThumbnailManager::CalculateScreensRect() {
    LOG_NOTICE(kThumbnailTag, "%s, start!", __func__);
    m_screens.clear();
    m_desktopWindow = FindWindowW(L"Progman", L"Program Manager");
    const auto physical = win32::SeePhysicalPixels();
    EnumDisplayMonitors(nullptr, nullptr, EnumMonitorProc, reinterpret_cast<LPARAM>(&m_screens));

    RECT desktop{};
    for (const ThumbnailScreenInfo& screen : m_screens) {
        UnionRect(&desktop, &desktop, &screen.rect);
    }
    for (ThumbnailScreenInfo& screen : m_screens) {
        screen.inDesktop = Utility::RelativeTo(screen.rect, desktop);
    }
}

void RuvoThumbnailManager::ScreenChange() {
    LOG_NOTICE(kThumbnailTag, "%s, start!", __func__);
    std::vector<Change> changes;
    std::unique_lock lock(m_lock);
    const uint64_t listing = m_listings;
    for (const auto& [id, registration] : m_thumbnails) {
        if (const auto& [thumbnail, isScreen] = registration; isScreen) {
            changes.push_back({RUVO_THUMBNAIL_STATUS_REMOVED, id, thumbnail->GetSourceWindow(), thumbnail->GetName()});
        }
    }
    CalculateScreensRect();
    for (size_t i = 0; i < m_screens.size(); ++i) {
        const std::wstring& name = m_screens[i].deviceName;
        changes.push_back({RUVO_THUMBNAIL_STATUS_ADDED, AddSource({m_desktopWindow, name}), m_desktopWindow,
                           ChangedScreenTitle(i, name)});
    }
    lock.unlock();
    Report(changes, listing);
}

void RuvoThumbnailManager::CheckWindowsChange() {
    std::vector<Change> changes;
    std::map<int, std::shared_ptr<RuvoThumbnail>> present;

    std::unique_lock lock(m_lock);
    if (m_listingsUnderWay > 0) {
        return;
    }
    const uint64_t listing = m_listings;
    // Under the lock, or a window that was listed and registered meanwhile would seem to be gone.
    std::vector<HWND> windows;
    EnumCapturableWindows(windows);
    for (const auto& [id, registration] : m_thumbnails) {
        if (registration.isScreen) {
            continue;
        }
        if (const HWND window = registration.thumbnail->GetSourceWindow(); std::erase(windows, window) != 0) {
            present.emplace(id, registration.thumbnail);
        } else {
            changes.push_back({RUVO_THUMBNAIL_STATUS_REMOVED, id, window});
        }
    }
    for (const auto& [id, source] : m_sources) {
        std::erase(windows, source.window);
    }
    for (HWND window : windows) {
        changes.push_back({RUVO_THUMBNAIL_STATUS_ADDED, AddSource({window, std::nullopt}), window});
    }
    lock.unlock();

    for (const auto& [id, thumbnail] : present) {
        const HWND window = thumbnail->GetSourceWindow();
        // A window that has closed just now has no title; the next poll reports it as removed.
        if (std::wstring title = Utility::GetWindowTitle(window); title != thumbnail->GetName() && IsWindow(window)) {
            thumbnail->SetName(std::move(title));
            changes.push_back({RUVO_THUMBNAIL_STATUS_TITLE_CHANGED, id, window});
        }
    }
    // One change a window, in the order of the handles.
    std::ranges::stable_sort(changes, {}, &Change::window);
    changes.erase(std::ranges::unique(changes, {}, &Change::window).begin(), changes.end());
    Report(changes, listing);
}

void RuvoThumbnailManager::Report(const std::vector<Change>& changes, uint64_t listing) {
    for (const Change& change : changes) {
        if (CurrentListing() != listing) {
            return;
        }
        NotifyWindowChangeCallback(change);
    }
}

void RuvoThumbnailManager::NotifyWindowChangeCallback(const Change& change) {
    LOG_NOTICE(kThumbnailTag, "%s, start!", __func__);
    if (!m_callback) {
        return;
    }
    const auto source = std::make_shared<ThumbnailWindows>();
    source->id = change.id;
    source->window = change.window;
    source->type = change.screenTitle ? ThumbnailWindows::Type::Screen : ThumbnailWindows::Type::Window;
    source->title = change.screenTitle ? *change.screenTitle : Utility::GetWindowTitle(change.window);
    if (change.code == RUVO_THUMBNAIL_STATUS_ADDED) {
        GetIconBitsFromWindow(change.window, source->icon);
        GetSnapshotBitsFromWindow(change.window, source->snapshot, false, {});
    }
    m_callback(change.code, source);
}
