#include "capture/methods/overlays.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <utility>

#include "capture/control/utility.h"
#include "capture/win32/gdi.h"

namespace {

struct Ring {
    int radius;
    COLORREF color;
};

constexpr Ring kRings[RuvoClickState::kSteps] = {
    {15, 0x0072FF}, {20, 0x00A4FF}, {25, 0x318CFF}, {30, 0x56FFEA}, {35, 0x72FFFA},
};
constexpr int kRingPenWidth = 5;

// Where a point of the screen is in the frame, which is the smaller of the two for a window that knows nothing of DPI.
POINT InFrame(POINT point, const RuvoCaptureConfig& config) {
    const auto along = [](LONG offset, LONG inFrame, LONG onScreen) -> LONG {
        return inFrame < onScreen ? MulDiv(offset, inFrame, onScreen) : offset;
    };
    const RECT& area = config.rcInScreen;
    return {along(point.x - area.left, config.width, Utility::Width(area)),
            along(point.y - area.top, config.height, Utility::Height(area))};
}

RECT GetClickRect(POINT centre, const RuvoCaptureConfig& config, int radius) {
    const auto [x, y] = InFrame(centre, config);
    return {x - radius, y - radius, x + radius, y + radius};
}

bool IsOverTargetProgram(POINT position, HWND target) {
    return Utility::GetWindowProcessPath(WindowFromPoint(position)) == Utility::GetWindowProcessPath(target);
}

// The hot spot of the cursor when it is drawn at that size.
POINT HotSpot(HCURSOR cursor, SIZE drawn) {
    const win32::IconInfo info(cursor);
    BITMAP mask{};
    if (!info.mask || !GetObjectW(info.mask.get(), sizeof mask, &mask)) {
        return {};
    }
    const LONG height = info.color ? mask.bmHeight : mask.bmHeight / 2;
    return {MulDiv(info.hotSpot.x, drawn.cx, mask.bmWidth), MulDiv(info.hotSpot.y, drawn.cy, height)};
}

// Reading a hot spot copies the cursor's bitmaps, which costs more than drawing it, so it is read again only for
// another cursor or size, and once a second for a cursor whose image the system has replaced under the same handle.
POINT CachedHotSpot(HCURSOR cursor, SIZE drawn) {
    constexpr ULONGLONG kRefreshMs = 1000;
    struct Cached {
        HCURSOR cursor = nullptr;
        SIZE drawn{};
        POINT hotSpot{};
        ULONGLONG readAt = 0;
    };
    thread_local Cached last;
    const ULONGLONG now = GetTickCount64();
    if (cursor != last.cursor || drawn.cx != last.drawn.cx || drawn.cy != last.drawn.cy ||
        now - last.readAt >= kRefreshMs) {
        last = {cursor, drawn, HotSpot(cursor, drawn), now};
    }
    return last.hotSpot;
}

}  // namespace

RECT DrawClickAnimation(RuvoClickState& click, const RuvoCaptureConfig& config, HDC memoryDC) {
    POINT centre;
    if (!GetCursorPos(&centre)) {
        centre = click.position;
    }
    const Ring& ring = kRings[std::clamp(click.step, 0, RuvoClickState::kSteps - 1)];
    const win32::UniquePen pen(CreatePen(PS_SOLID, kRingPenWidth, ring.color));
    const auto selectedPen = win32::Select(memoryDC, pen.get());
    const auto selectedBrush = win32::Select(memoryDC, GetStockObject(NULL_BRUSH));
    const RECT rect = GetClickRect(centre, config, ring.radius);
    Ellipse(memoryDC, rect.left, rect.top, rect.right, rect.bottom);
    return GetClickRect(centre, config, ring.radius + kRingPenWidth);
}

std::optional<CursorPlacement> FindCursor(const RuvoCaptureConfig& config, bool everywhere) {
    CURSORINFO cursor{};
    cursor.cbSize = sizeof cursor;
    if (!GetCursorInfo(&cursor) || !(cursor.flags & CURSOR_SHOWING) || !cursor.hCursor ||
        !PtInRect(&config.rcInScreen, cursor.ptScreenPos)) {
        return std::nullopt;
    }
    if (config.captureType == RuvoCaptureType::Window && !everywhere &&
        !IsOverTargetProgram(cursor.ptScreenPos, config.window.hwnd)) {
        return std::nullopt;
    }
    // DI_DEFAULTSIZE draws every cursor at this size.
    const SIZE size{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
    const POINT hotSpot = CachedHotSpot(cursor.hCursor, size);
    const POINT position = InFrame(cursor.ptScreenPos, config);
    const LONG left = position.x - hotSpot.x;
    const LONG top = position.y - hotSpot.y;
    return CursorPlacement{cursor.hCursor, {left, top, left + size.cx, top + size.cy}};
}

void DrawCursorAt(HDC dc, const CursorPlacement& cursor, POINT origin) {
    DrawIconEx(dc, cursor.rect.left - origin.x, cursor.rect.top - origin.y, cursor.cursor, 0, 0, 0, nullptr,
               DI_NORMAL | DI_COMPAT | DI_DEFAULTSIZE);
}

RECT DrawCursor(const RuvoCaptureConfig& config, HDC memoryDC, bool everywhere) {
    const std::optional<CursorPlacement> cursor = FindCursor(config, everywhere);
    if (!cursor) {
        return {};
    }
    DrawCursorAt(memoryDC, *cursor, {0, 0});
    return cursor->rect;
}

void CursorQuery::Ask(const RuvoCaptureConfig& config, bool everywhere) {
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread(&CursorQuery::Run, this);
        } catch (const std::system_error&) {
            // Take looks itself.
        }
    }
    const std::lock_guard lock(m_lock);
    m_config = &config;
    m_everywhere = everywhere;
    m_looking = m_thread.joinable();
    m_changed.NotifyAll();
}

std::optional<CursorPlacement> CursorQuery::Take() {
    std::unique_lock lock(m_lock);
    while (m_looking) {
        m_changed.WaitFor(m_lock, INFINITE);
    }
    if (const RuvoCaptureConfig* const config = std::exchange(m_config, nullptr)) {
        m_answer = FindCursor(*config, m_everywhere);
    }
    return std::exchange(m_answer, std::nullopt);
}

void CursorQuery::Stop() {
    {
        const std::lock_guard lock(m_lock);
        m_stopping = true;
        m_changed.NotifyAll();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    const std::lock_guard lock(m_lock);
    m_stopping = m_looking = false;
    m_config = nullptr;
    m_answer.reset();
}

void CursorQuery::Run() {
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        if (!m_looking) {
            m_changed.WaitFor(m_lock, INFINITE);
            continue;
        }
        const RuvoCaptureConfig& config = *std::exchange(m_config, nullptr);
        const bool everywhere = m_everywhere;
        lock.unlock();
        std::optional<CursorPlacement> answer = FindCursor(config, everywhere);
        lock.lock();
        m_answer = answer;
        m_looking = false;
        m_changed.NotifyAll();
    }
}
