#include "capture/control/screen.h"

#include "capture/control/geometry.h"
#include "capture/control/utility.h"
#include "capture/win32/dpi.h"
#include "capture/win32/window.h"

namespace {

MONITORINFOEXW PhysicalMonitorInfo(HMONITOR monitor) {
    const auto physical = win32::SeePhysicalPixels();
    return win32::MonitorInfo(monitor);
}

}  // namespace

RuvoScreen::RuvoScreen(HMONITOR monitor, uint32_t index) : RuvoScreen(monitor, index, PhysicalMonitorInfo(monitor)) {}

RuvoScreen::RuvoScreen(HMONITOR monitor, uint32_t index, const MONITORINFOEXW& listed)
    : m_monitor(monitor),
      m_index(index),
      m_deviceName(listed.szDevice),
      m_primary(listed.dwFlags == MONITORINFOF_PRIMARY),
      m_listedRect(listed.rcMonitor) {}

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
