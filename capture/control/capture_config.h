#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "capture/win32/window.h"
#include "ruvo_screencapture.h"

enum class RuvoCaptureType : uint32_t { Screen = 0, Window = 1, Rect = 2 };

enum class WindowCaptureMethod : uint32_t {
    None = 0,
    Blt = 1,
    BltLayered = 2,  // with CAPTUREBLT
    Print = 3,
    PrintClientOnly = 4,
    PrintFullContent = 5,
    Screen = 6,
    ScreenCovered = 7,           // the overlapping windows are painted black
    Unobscured = 8,              // the overlapping windows are left out, by the magnifier or by PrintWindow
    ScreenCoveredMagnified = 9,  // as ScreenCovered, and the magnifier may capture
    KeepLastFrame = 10,
};

enum class WindowSpecialType : uint32_t { None = 0, PowerPoint = 1, WpsPresentation = 2, Chrome = 3 };

inline bool CopiesFromScreen(WindowCaptureMethod method) {
    return method >= WindowCaptureMethod::Screen && method <= WindowCaptureMethod::ScreenCoveredMagnified;
}

// The PrintWindow flags of the three Print methods.
inline UINT PrintFlagsOf(WindowCaptureMethod method) {
    return method == WindowCaptureMethod::PrintFullContent  ? win32::kPrintFullContent
           : method == WindowCaptureMethod::PrintClientOnly ? PW_CLIENTONLY
                                                            : 0;
}

inline bool IsYuvFormat(uint32_t format) {
    return format == RUVO_PIXEL_FORMAT_I420 || format == RUVO_PIXEL_FORMAT_NV12 || format == RUVO_PIXEL_FORMAT_NV21;
}

// Tells the targets of one capture apart: 0 for a lone target, else the window handle or the host's id.
using RuvoTargetKey = uintptr_t;

inline RuvoTargetKey TargetKeyOf(int32_t id) {
    return static_cast<RuvoTargetKey>(intptr_t{id});
}

struct RuvoWindowCaptureConfig {
    uint32_t mode = 0;  // the RuvoScreenCaptureWindowMode that the method was chosen for
    WindowCaptureMethod method = WindowCaptureMethod::None;
    RECT rcWindow{};
    std::map<HWND, RECT> relatedWindows;  // the windows over the target, each with the part that overlaps
    HWND hwnd = nullptr;
    WindowSpecialType specialType = WindowSpecialType::None;
    DWORD patienceMs = 0;  // the longest that a capture may wait for the window's thread
};

// Everything that one tick needs to capture one target. Rectangles are in screen coordinates.
struct RuvoCaptureConfig {
    int32_t id = 0;
    uint32_t systemVersion = 0;
    RuvoCaptureType captureType = RuvoCaptureType::Screen;
    uint32_t videoPixelFormat = 0;
    std::wstring strDCDevice;  // screen targets only
    RECT rcCapture{};          // the monitor, the rectangle, or the window or its client area
    RECT rcInScreen{};         // what the frame shows; its corner is pixel (0, 0)
    int32_t width = 0;         // of the frame
    int32_t height = 0;
    std::vector<HWND> excludedWindows;  // those over a window target, then the host's
    bool bConfigChanged = false;        // another source or size than at the last tick
    bool bPrimary = false;
    RECT rcPrimary{};
    HMONITOR hMonitor = nullptr;  // screen targets only
    bool bDwmComposition = true;
    RuvoWindowCaptureConfig window;  // window targets only
};

using RuvoCaptureConfigMap = std::map<RuvoTargetKey, RuvoCaptureConfig>;
