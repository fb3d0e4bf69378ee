#include "capture/control/screen.h"

#include "capture/control/geometry.h"
#include "capture/control/utility.h"
#include "capture/win32/window.h"

RuvoScreen::RuvoScreen(HMONITOR monitor, uint32_t index)
    : m_monitor(monitor), m_index(index), m_deviceName(Utility::GetMonitorName(monitor)) {}

bool RuvoScreen::IsPrimary() const {
    return win32::MonitorInfo(m_monitor).dwFlags == MONITORINFOF_PRIMARY;
}

RECT RuvoScreen::GetMonitorRect() const {
    return win32::MonitorInfo(m_monitor).rcMonitor;
}

RECT RuvoScreen::GetWorkRect() const {
    return win32::MonitorInfo(m_monitor).rcWork;
}

uint32_t RuvoScreen::GetWidth() const {
    return Utility::Width(GetMonitorRect());
}

uint32_t RuvoScreen::GetHeight() const {
    return Utility::Height(GetMonitorRect());
}

void RuvoScreen::CenterRect(RECT& rect, bool useWorkArea) const {
    rect = Centered(rect, useWorkArea ? GetWorkRect() : GetMonitorRect());
}

DEVMODEW RuvoScreen::CurrentMode() const {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsW(m_deviceName.c_str(), ENUM_CURRENT_SETTINGS, &mode);
    return mode;
}
