#include "capture/control/window_target.h"

#include "capture/control/utility.h"

RuvoScreenCaptureWindowStatus StatusChange(const WindowState& last, const WindowState& now) {
    if (!now.exists) {
        return RUVO_WINDOW_STATUS_DESTROYED;
    }
    if (now.minimised && !last.minimised) {
        return RUVO_WINDOW_STATUS_MINIMIZED;
    }
    if (now.maximised && !last.maximised) {
        return RUVO_WINDOW_STATUS_MAXIMIZED;
    }
    if (now.visible != last.visible) {
        return now.visible ? RUVO_WINDOW_STATUS_SHOWN : RUVO_WINDOW_STATUS_HIDDEN;
    }
    if (now.foreground != last.foreground) {
        return now.foreground ? RUVO_WINDOW_STATUS_ACTIVATED : RUVO_WINDOW_STATUS_DEACTIVATED;
    }
    return Utility::IsRectEqual(now.rect, last.rect) ? RUVO_WINDOW_STATUS_UNCHANGED : RUVO_WINDOW_STATUS_MOVED;
}

RuvoScreenCaptureWindowStatus RelatedChange(const WindowState& last, const WindowState& now) {
    if (!now.IsShowing() || now.related == last.related) {
        return RUVO_WINDOW_STATUS_UNCHANGED;
    }
    return now.related ? RUVO_WINDOW_STATUS_RELATED_WINDOWS_APPEARED : RUVO_WINDOW_STATUS_RELATED_WINDOWS_GONE;
}

bool HasMoved(const WindowState& last, const WindowState& now) {
    return last.checked && !Utility::IsRectEqual(now.rect, last.rect);
}
