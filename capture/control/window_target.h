#pragma once

#include <atomic>
#include <chrono>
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
// until the record is renewed by a setter or goes (as all do at a stop and at uninit), until it no longer wants such
// work (the capture turns to a screen or a rectangle, or activation is turned off), and never past the deadline that it
// was handed over with, since work that comes later than that would undo what the user did meanwhile. The work tells
// the record whether it was carried out, so that work that came too late is handed over afresh rather than taken for
// done. The record's side belongs to the thread that owns the record; the work's side may run on any thread.
class RecordClaim {
public:
    using Clock = std::chrono::steady_clock;

    // What became of the work.
    enum class Outcome { Pending, CarriedOut, Lapsed };

    struct State {
        explicit State(Clock::time_point deadline) : deadline(deadline) {}

        const Clock::time_point deadline;
        std::atomic<bool> revoked = false;
        std::atomic<Outcome> outcome = Outcome::Pending;
    };

    // What the work holds, for as long as it runs.
    class Ticket {
    public:
        explicit Ticket(std::shared_ptr<State> state) : m_state(std::move(state)) {}

        // Whether the work is still wanted at `now`: neither revoked nor past its deadline.
        bool WantedAt(Clock::time_point now) const { return !m_state->revoked.load() && now < m_state->deadline; }
        bool Wanted() const { return WantedAt(Clock::now()); }
        // Once, as the work ends: false when it left steps undone because it was no longer wanted.
        void Settle(bool carriedOut) const { m_state->outcome = carriedOut ? Outcome::CarriedOut : Outcome::Lapsed; }

    private:
        std::shared_ptr<State> m_state;
    };

    RecordClaim() = default;
    RecordClaim(RecordClaim&& other) noexcept : m_state(std::move(other.m_state)) {}
    RecordClaim& operator=(RecordClaim&& other) noexcept {
        Revoke();
        m_state = std::move(other.m_state);
        return *this;
    }
    ~RecordClaim() { Revoke(); }

    // For new work, wanted until `deadline`; the work handed over before is no longer wanted.
    Ticket Share(Clock::time_point deadline) {
        Revoke();
        m_state = std::make_shared<State>(deadline);
        return Ticket(m_state);
    }
    void Revoke() {
        if (m_state) {
            m_state->revoked = true;
            m_state = nullptr;
        }
    }
    // What became of the work shared last and not revoked since; Pending when there is none.
    Outcome GetOutcome() const { return m_state ? m_state->outcome.load() : Outcome::Pending; }

private:
    std::shared_ptr<State> m_state;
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
    RecordClaim restore;                   // that the restore asks before each step, and tells how it went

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
