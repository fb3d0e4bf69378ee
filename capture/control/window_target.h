#pragma once

#include <optional>
#include <vector>

#include "capture/control/capture_config.h"
#include "capture/win32/window.h"

// What one check saw of a window. The defaults make the first check of a visible window report it as shown, and as
// uncovered when it is.
struct WindowState {
    bool IsShowing() const { return exists && visible && !minimised; }

    bool exists = true;
    bool minimised = false;
    bool maximised = false;
    bool visible = false;
    bool foreground = false;
    bool related = true;   // another window covers more than 1 % of it
    bool checked = false;  // false only before the first check
    RECT rect{};           // the last one that it showed at
};

// The most important change from one check to the next.
RuvoScreenCaptureWindowStatus StatusChange(const WindowState& last, const WindowState& now);
// The second report of a check, or RUVO_WINDOW_STATUS_UNCHANGED when there is none.
RuvoScreenCaptureWindowStatus RelatedChange(const WindowState& last, const WindowState& now);
// Whether the host is to hear of the window's new rectangle: whenever it differs from the one the last check reported,
// also when the check reports another change first, such as a maximise or a show. The first check has nothing to
// compare with.
bool HasMoved(const WindowState& last, const WindowState& now);

// What the capture remembers about a window target from tick to tick.
struct RuvoWindowTarget {
    int32_t id = 0;
    HWND window = nullptr;
    WindowState last;
    bool processDpiAware = false;
    WindowSpecialType specialType = WindowSpecialType::None;
    uint32_t modeOfChoice = RUVO_WINDOW_MODE_UNOBSCURED;  // the window mode that chosenMethod holds for
    WindowCaptureMethod chosenMethod = WindowCaptureMethod::None;
    // While the method is still to be chosen: how many of the candidates failed their test capture, which the choice
    // goes on after, and the test print that outlasted its tick, which a later tick may take.
    size_t candidatesRuledOut = 0;
    win32::LatePrint testPrint;
    std::vector<HWND> coverExcludedWindows;
    std::vector<HWND> windows;             // that showed at the last check and might cover it, topmost first
    std::optional<RECT> targetWindowRect;  // the part of it to capture, in client coordinates, as last placed
    bool activated = false;

    void ForgetChosenMethod() {
        chosenMethod = WindowCaptureMethod::None;
        candidatesRuledOut = 0;
        testPrint = nullptr;
    }
};

struct RuvoTargetWindowAndConfig {
    int32_t id = 0;
    HWND window = nullptr;
    std::vector<HWND> coverExcludedWindows;
};
