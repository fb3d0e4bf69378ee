#pragma once

#include <atomic>
#include <memory>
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

// Tells work that a record handed over, and that may begin or finish long after, whether the record still wants it:
// until the record is renewed by a setter or goes, as all do at a stop and at uninit.
class RecordClaim {
public:
    RecordClaim() = default;
    RecordClaim(RecordClaim&& other) noexcept : m_wanted(std::move(other.m_wanted)) {}
    RecordClaim& operator=(RecordClaim&& other) noexcept {
        Revoke();
        m_wanted = std::move(other.m_wanted);
        return *this;
    }
    ~RecordClaim() { Revoke(); }

    // For the work to ask, for as long as it runs.
    std::function<bool()> Share() {
        if (!m_wanted) {
            m_wanted = std::make_shared<std::atomic<bool>>(true);
        }
        return [wanted = m_wanted] { return wanted->load(); };
    }
    void Revoke() {
        if (m_wanted) {
            *m_wanted = false;
            m_wanted = nullptr;
        }
    }

private:
    std::shared_ptr<std::atomic<bool>> m_wanted;
};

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
    bool activated = false;                // its restore was handed over, though it may not have been carried out yet
    RecordClaim restore;                   // that the restore asks before each step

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
