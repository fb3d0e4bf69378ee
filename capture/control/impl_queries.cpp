#include <algorithm>

#include "capture/control/capture_log.h"
#include "capture/control/screen_capture_impl.h"
#include "capture/control/utility.h"
#include "capture/control/window_enumeration.h"
#include "capture/win32/window.h"

namespace {

using RuvoScreenInfo = RuvoScreenCaptureScreenItem;

// The items as an array for the host, with their number in `count`; null when there are none or nowhere to count them.
template <typename Item>
Item* HandOver(const std::vector<Item>& items, uint32_t* count) {
    if (!count) {
        return nullptr;
    }
    *count = static_cast<uint32_t>(items.size());
    Item* const list = items.empty() ? nullptr : new Item[items.size()];
    std::ranges::copy(items, list);
    return list;
}

}  // namespace

RuvoScreenCaptureScreenItem* RuvoScreenCaptureImpl::EnumScreenList(uint32_t* count) {
    LOG_NOTICE(kTag, "%s", __func__);
    std::vector<RuvoScreenInfo> screens;
    RunInMainThreadSync([&] { screens = DoEnumScreenList(); });
    RuvoScreenCaptureScreenItem* const list = HandOver(screens, count);
    if (list) {
        LOG_NOTICE(kTag, "screen list ptr: %ull", Low32(list));
    }
    return list;
}

// Each enumeration fills a list of its own, so that two of them cannot mix their monitors.
BOOL CALLBACK RuvoScreenCaptureImpl::EnumScreenCallBack(HMONITOR monitor, HDC, RECT*, LPARAM list) {
    if (!list) {
        return TRUE;
    }
    const MONITORINFOEXW info = win32::MonitorInfo(monitor);
    RuvoScreenInfo& screen = reinterpret_cast<std::vector<RuvoScreenInfo>*>(list)->emplace_back();
    Utility::CopyText(screen.name, Utility::WStringToUtf8(info.szDevice));
    screen.is_primary = info.dwFlags == MONITORINFOF_PRIMARY;
    LOG_NOTICE(kTag, "%s, find out screen: %s, is primary: %d", __func__, screen.name, screen.is_primary);
    return TRUE;
}

std::vector<RuvoScreenInfo> RuvoScreenCaptureImpl::DoEnumScreenList() {
    UpdateScreen(false);
    std::vector<RuvoScreenInfo> screens;
    EnumDisplayMonitors(nullptr, nullptr, EnumScreenCallBack, reinterpret_cast<LPARAM>(&screens));
    LOG_NOTICE(kTag, "find out %u screen", static_cast<unsigned>(screens.size()));
    return screens;
}

void RuvoScreenCaptureImpl::FreeScreenList(RuvoScreenCaptureScreenItem* list) {
    LOG_NOTICE(kTag, "%s, screen list ptr: %ull", __func__, Low32(list));
    delete[] list;
}

const char* RuvoScreenCaptureImpl::GetWindowScreen(HWND window) {
    LOG_NOTICE(kTag, "%s, window handle: %u", __func__, Low32(window));
    constexpr size_t kMaxBytesPerUnit = 3;
    thread_local char text[CCHDEVICENAME * kMaxBytesPerUnit];

    std::string name;
    RunInMainThreadSync([&] { name = DoGetWindowScreen(window); });
    Utility::CopyText(text, name);
    return text;
}

std::string RuvoScreenCaptureImpl::DoGetWindowScreen(HWND window) {
    const std::wstring name = Utility::GetWindowMonitorName(window);
    return name.empty() ? GetPrimaryScreenName() : Utility::WStringToUtf8(name);
}

std::string RuvoScreenCaptureImpl::GetPrimaryScreenName() {
    std::string name;
    for (const RuvoScreenInfo& screen : DoEnumScreenList()) {
        if (screen.is_primary) {
            name = screen.name;
        }
    }
    return name;
}

RuvoScreenCaptureWindowItem* RuvoScreenCaptureImpl::EnumWindowList(bool includeIconic, uint32_t* count) {
    LOG_NOTICE(kTag, "%s, include iconic window: %d", __func__, includeIconic);
    std::vector<RuvoWindowInfo> windows;
    EnumCapturableWindowInfos(windows, includeIconic);
    LOG_NOTICE(kTag, "find out %u windows", static_cast<unsigned>(windows.size()));

    std::vector<RuvoScreenCaptureWindowItem> items;
    for (const RuvoWindowInfo& window : windows) {
        RuvoScreenCaptureWindowItem& item = items.emplace_back();
        item.hwnd = window.window;
        Utility::CopyText(item.title, window.title);
        Utility::CopyText(item.process_name, window.processName);
    }
    RuvoScreenCaptureWindowItem* const list = HandOver(items, count);
    if (list) {
        LOG_NOTICE(kTag, "window list ptr: %ull", Low32(list));
    }
    return list;
}

void RuvoScreenCaptureImpl::FreeWindowList(RuvoScreenCaptureWindowItem* list) {
    LOG_NOTICE(kTag, "%s, window list ptr: %ull", __func__, Low32(list));
    delete[] list;
}

bool RuvoScreenCaptureImpl::GetWindowRect(HWND window, RECT* rect) {
    return rect && IsWindowVisible(window) && !IsIconic(window) && ::GetWindowRect(window, rect);
}
