#include "capture/methods/capture_gdi.h"

#include <algorithm>
#include <span>
#include <vector>

#include "capture/control/screen_manager.h"
#include "capture/control/utility.h"
#include "capture/win32/gdi.h"
#include "capture/win32/window.h"

using enum WindowCaptureMethod;
using Utility::Height;
using Utility::RelativeTo;
using Utility::Width;

namespace {

// CAPTUREBLT includes the layered windows, which a plain copy leaves out while composition is off.
constexpr DWORD kCopyWithLayered = SRCCOPY | CAPTUREBLT;

struct Canvas {
    HDC source;
    HDC memory;
    bool sourceIsWindow;
    win32::LatePrint& latePrint;
};

void Clear(HDC memoryDC, const RuvoCaptureConfig& config) {
    const win32::KeepLastError keep;
    win32::FillBlack(memoryDC, {0, 0, config.width, config.height});
}

bool LiesOnOneMonitor(const RECT& rect) {
    // The listed monitors answer for nearly every target without a question to the system.
    if (RuvoScreenManager::IsOnOneListedMonitor(rect)) {
        return true;
    }
    const RECT monitor = win32::MonitorInfo(MonitorFromRect(&rect, MONITOR_DEFAULTTONULL)).rcMonitor;
    return Utility::IsRectEqual(Utility::Intersection(rect, monitor), rect);
}

bool BitBltFrame(const Canvas& canvas, const RuvoCaptureConfig& config, DWORD operation) {
    RECT area = config.rcInScreen;
    const bool reachesEveryPixel = !canvas.sourceIsWindow && Width(area) >= config.width &&
                                   Height(area) >= config.height && LiesOnOneMonitor(area);
    if (!reachesEveryPixel) {
        Clear(canvas.memory, config);
    }
    POINT sourceOrigin{};
    if (canvas.sourceIsWindow) {
        // The window's DC starts at its client area.
        ClientToScreen(config.window.hwnd, &sourceOrigin);
    } else if (!reachesEveryPixel) {
        area = Utility::Intersection(area, RuvoScreenManager::GetVirtualDesktopRect());
    }
    const RECT to = RelativeTo(area, config.rcInScreen);
    if (!BitBlt(canvas.memory, to.left, to.top, Width(area), Height(area), canvas.source, area.left - sourceOrigin.x,
                area.top - sourceOrigin.y, operation)) {
        Clear(canvas.memory, config);
        return false;
    }
    return true;
}

using Result = RuvoCaptureGDI::Result;

Result Captured(bool captured) {
    return captured ? Result::Captured : Result::Failed;
}

Result PrintWindowFrame(const Canvas& canvas, const RuvoCaptureConfig& config, UINT flags) {
    const HDC memoryDC = canvas.memory;
    // A window may leave parts undrawn, where the last tick's picture and cursor would show.
    Clear(memoryDC, config);
    if (config.window.mode == RUVO_WINDOW_MODE_CLIENT_AREA) {
        flags |= PW_CLIENTONLY;
    }
    // PrintWindow starts at the window's corner, and the frame need not.
    const RECT part = RelativeTo(config.rcInScreen, config.rcCapture);
    switch (win32::PrintWindowPart(config.window.hwnd, memoryDC, part, flags, config.window.patienceMs,
                                   &canvas.latePrint)) {
        case win32::WindowAnswer::Done:
            return Result::Captured;
        case win32::WindowAnswer::Late:
            return Result::WindowLate;
        case win32::WindowAnswer::Failed:
            break;
    }
    return Result::Failed;
}

bool IsOccludingWindow(HWND window) {
    constexpr DWORD kCloakedByShell = 2;
    return window && IsWindow(window) && IsWindowVisible(window) && !IsIconic(window) &&
           !(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) &&
           !(GetWindowLongW(window, GWL_STYLE) & WS_CHILD) && Utility::Area(win32::WindowRect(window)) != 0 &&
           win32::CloakedState(window) != kCloakedByShell;
}

struct OccludingWindows {
    std::span<const HWND> excluded;
    std::vector<HWND> found;  // from the top of the Z order down
};

// An excluded window is left out, so that it hides nothing below it.
BOOL CALLBACK EnumOccludingWindowsProc(HWND window, LPARAM windows) {
    auto& [excluded, found] = *reinterpret_cast<OccludingWindows*>(windows);
    if (IsOccludingWindow(window) && std::ranges::count(excluded, window) == 0) {
        found.push_back(window);
    }
    return TRUE;
}

// The parts of the rectangle that none of the windows above covers.
std::vector<RECT> VisibleRects(const RECT& rect, std::span<const HWND> above) {
    const win32::UniqueRegion visible(CreateRectRgnIndirect(&rect));
    for (HWND window : above) {
        const RECT hidden = win32::WindowRect(window);
        const win32::UniqueRegion region(CreateRectRgnIndirect(&hidden));
        const int kind = CombineRgn(visible.get(), visible.get(), region.get(), RGN_DIFF);
        if (kind == NULLREGION || kind == ERROR) {
            return {};
        }
    }
    // Region data is a header as large as two rectangles, followed by the rectangles.
    constexpr size_t kHeaderRects = sizeof(RGNDATAHEADER) / sizeof(RECT);
    const DWORD size = GetRegionData(visible.get(), 0, nullptr);
    std::vector<RECT> data(size / sizeof(RECT));
    if (data.size() < kHeaderRects || !GetRegionData(visible.get(), size, reinterpret_cast<RGNDATA*>(data.data()))) {
        return {};
    }
    return {data.begin() + kHeaderRects, data.end()};
}

// Paints the layered windows that a plain copy left out back in, from the bottom up, except the excluded ones.
void RepairOcclusion(HDC memoryDC, const RuvoCaptureConfig& config) {
    OccludingWindows occluding{config.excludedWindows, {}};
    EnumWindows(EnumOccludingWindowsProc, reinterpret_cast<LPARAM>(&occluding));
    const std::vector<HWND>& windows = occluding.found;
    for (size_t depth = windows.size(); depth-- > 0;) {
        const HWND window = windows[depth];
        if (!(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED)) {
            continue;
        }
        const RECT rect = win32::WindowRect(window);
        const win32::WindowDC windowDC = win32::WholeWindowDC(window);
        for (const RECT& part : VisibleRects(rect, std::span(windows).first(depth))) {
            const RECT from = RelativeTo(part, rect);
            const RECT to = RelativeTo(part, config.rcInScreen);
            BitBlt(memoryDC, to.left, to.top, Width(part), Height(part), windowDC.get(), from.left, from.top,
                   kCopyWithLayered);
        }
    }
}

bool CaptureScreen(const Canvas& canvas, const RuvoCaptureConfig& config) {
    if (config.bDwmComposition) {
        BitBltFrame(canvas, config, SRCCOPY);
    } else if (config.excludedWindows.empty()) {
        BitBltFrame(canvas, config, kCopyWithLayered);
    } else {
        BitBltFrame(canvas, config, SRCCOPY);
        if (config.captureType != RuvoCaptureType::Window || config.window.method == Screen ||
            config.window.method == ScreenCovered) {
            RepairOcclusion(canvas.memory, config);
        }
    }
    return true;
}

Result CaptureWindow(const Canvas& canvas, const RuvoCaptureConfig& config) {
    const WindowCaptureMethod method = config.window.method;
    const bool prints = method == Print || method == PrintClientOnly || method == PrintFullContent ||
                        (method == Unobscured && !config.excludedWindows.empty());
    if (!prints) {
        // Only the print of the capture just before is recent enough to stand for this one.
        canvas.latePrint = nullptr;
    }
    switch (method) {
        case Blt:
            return Captured(BitBltFrame(canvas, config, SRCCOPY));
        case BltLayered:
            return Captured(BitBltFrame(canvas, config, kCopyWithLayered));
        case Print:
        case PrintClientOnly:
        case PrintFullContent:
            return PrintWindowFrame(canvas, config, PrintFlagsOf(config.window.method));
        case Unobscured:
            if (!config.excludedWindows.empty()) {
                const bool chrome = config.window.specialType == WindowSpecialType::Chrome;
                return PrintWindowFrame(canvas, config, chrome ? win32::kPrintFullContent : 0);
            }
            [[fallthrough]];
        case ScreenCovered:
        case ScreenCoveredMagnified:
            return Captured(CaptureScreen(canvas, config) && RuvoCaptureGDI::FillCoverRects(canvas.memory, config));
        case KeepLastFrame:
            return Result::Captured;
        default:
            return Captured(CaptureScreen(canvas, config));
    }
}

}  // namespace

Result RuvoCaptureGDI::Capture(HDC sourceDC, HDC memoryDC, const RuvoCaptureConfig& config, bool sourceIsWindowDC,
                               win32::LatePrint& latePrint) {
    const Canvas canvas{sourceDC, memoryDC, sourceIsWindowDC, latePrint};
    return config.captureType == RuvoCaptureType::Window ? CaptureWindow(canvas, config)
                                                         : Captured(CaptureScreen(canvas, config));
}

bool RuvoCaptureGDI::FillCoverRects(HDC memoryDC, const RuvoCaptureConfig& config) {
    for (const auto& [window, overlap] : config.window.relatedWindows) {
        win32::FillBlack(memoryDC, RelativeTo(overlap, config.rcInScreen));
    }
    return true;
}
