#pragma once

#include <optional>
#include <thread>

#include "capture/control/capture_settings.h"
#include "capture/win32/mutex.h"

// What is drawn over a captured picture. Each gives the rectangle of the frame that it touched, empty for none; GDI
// does not keep the alpha bytes there.

// Draws the ring's current step around the cursor. The capture pass advances it, once for all its targets.
RECT DrawClickAnimation(RuvoClickState& click, const RuvoCaptureConfig& config, HDC memoryDC);

// The cursor as a frame shows it.
struct CursorPlacement {
    HCURSOR cursor = nullptr;
    RECT rect{};  // in frame pixels; it may reach beyond the frame
};

// Unless `everywhere`, a window target shows the cursor only over windows of its own program. None when the frame
// shows no cursor.
std::optional<CursorPlacement> FindCursor(const RuvoCaptureConfig& config, bool everywhere);
// Finds the cursor as FindCursor does, on a thread of its own, so that the capture thread can copy and convert a
// picture meanwhile: the system takes a good part of a frame to tell where the cursor is. One thread calls Ask and
// Take in turn; the thread that this starts ends with Stop, at the latest with the destructor.
class CursorQuery {
public:
    CursorQuery() = default;
    CursorQuery(const CursorQuery&) = delete;
    CursorQuery& operator=(const CursorQuery&) = delete;
    ~CursorQuery() { Stop(); }

    // `config` must stay as it is until Take.
    void Ask(const RuvoCaptureConfig& config, bool everywhere);
    // What the last Ask found; none without one. Where no thread could be started, it looks itself.
    std::optional<CursorPlacement> Take();
    void Stop();

private:
    void Run();

    std::thread m_thread;
    win32::Mutex m_lock;  // guards all below
    win32::ConditionVariable m_changed;
    const RuvoCaptureConfig* m_config = nullptr;  // asked for and not yet answered
    bool m_everywhere = false;
    bool m_looking = false;  // the thread has the question
    bool m_stopping = false;
    std::optional<CursorPlacement> m_answer;
};

// Draws it into a DC whose pixel (0, 0) is the frame's pixel `origin`.
void DrawCursorAt(HDC dc, const CursorPlacement& cursor, POINT origin);
RECT DrawCursor(const RuvoCaptureConfig& config, HDC memoryDC, bool everywhere);
