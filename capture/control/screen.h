#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

// One monitor. Any thread may use it. The queries ask the system each time and give zeros when the monitor is gone,
// except those that answer from the listing: a display change makes every screen stale and lists new ones.
class RuvoScreen {
public:
    RuvoScreen(HMONITOR monitor, uint32_t index);

    HMONITOR GetMonitor() const { return m_monitor; }
    // Counts from 1.
    uint32_t GetIndex() const { return m_index; }
    const std::wstring& GetDeviceName() const { return m_deviceName; }

    bool IsPrimary() const { return m_primary; }
    RECT GetMonitorRect() const;
    // In physical pixels, as the monitor was when it was listed.
    const RECT& GetListedMonitorRect() const { return m_listedRect; }
    RECT GetWorkRect() const;
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;

    uint32_t GetPelsWidth() const { return CurrentMode().dmPelsWidth; }
    uint32_t GetPelsHeight() const { return CurrentMode().dmPelsHeight; }
    uint32_t GetBitsPerPel() const { return CurrentMode().dmBitsPerPel; }
    int32_t GetPositionX() const { return CurrentMode().dmPosition.x; }
    int32_t GetPositionY() const { return CurrentMode().dmPosition.y; }
    uint32_t GetDisplayFrequency() const { return CurrentMode().dmDisplayFrequency; }

    // A stale screen has left the manager's list; whoever still holds it asks the manager again.
    void SetStale(bool stale) { m_stale = stale; }
    bool IsStale() const { return m_stale; }

    void CenterRect(RECT& rect, bool useWorkArea) const;

private:
    RuvoScreen(HMONITOR monitor, uint32_t index, const MONITORINFOEXW& listed);
    DEVMODEW CurrentMode() const;

    std::atomic<bool> m_stale = false;
    const HMONITOR m_monitor;
    const uint32_t m_index;
    const std::wstring m_deviceName;
    bool m_primary = false;
    RECT m_listedRect{};
};
