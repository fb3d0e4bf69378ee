#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include "capture/control/capture_log.h"
#include "capture/control/capture_settings.h"
#include "capture/control/geometry.h"
#include "capture/control/known_programs.h"
#include "capture/control/system_version.h"
#include "capture/control/utility.h"
#include "capture/win32/gdi.h"
#include "capture/win32/window.h"

using enum WindowCaptureMethod;

namespace {

constexpr auto& kTag = RuvoCaptureSettings::kTag;

bool IsListed(const std::vector<HWND>& list, HWND window) {
    return std::ranges::find(list, window) != list.end();
}

bool IsWindowShowing(HWND window) {
    return IsWindowVisible(window) && !IsIconic(window) && Utility::Area(win32::WindowRect(window)) != 0;
}

WindowState ReadWindowState(HWND window, const RECT& lastRect) {
    WindowState state;
    state.checked = true;
    state.exists = IsWindow(window);
    state.minimised = IsIconic(window);
    state.maximised = IsZoomed(window);
    state.visible = IsWindowVisible(window);
    state.foreground = GetForegroundWindow() == window;
    if (!state.IsShowing() || !GetWindowRect(window, &state.rect)) {
        state.rect = lastRect;
    }
    return state;
}

win32::WindowAnswer DrawWindow(HWND window, WindowCaptureMethod method, HDC windowDC, HDC memoryDC, SIZE size,
                               DWORD patienceMs, win32::LatePrint& late) {
    if (method == Blt || method == BltLayered) {
        const bool copied =
            BitBlt(memoryDC, 0, 0, size.cx, size.cy, windowDC, 0, 0, method == Blt ? SRCCOPY : SRCCOPY | CAPTUREBLT);
        return copied ? win32::WindowAnswer::Done : win32::WindowAnswer::Failed;
    }
    return win32::PrintWindowPart(window, memoryDC, {0, 0, size.cx, size.cy}, PrintFlagsOf(method), patienceMs, &late);
}

struct TestPixels {
    win32::WindowAnswer answer = win32::WindowAnswer::Failed;
    std::vector<RGBQUAD> pixels;
};

// The pixels that the method gives for the window; none when a step fails or the window does not answer in time.
TestPixels TestCapture(HWND window, WindowCaptureMethod method, DWORD patienceMs, win32::LatePrint& late) {
    using win32::WindowAnswer;
    const win32::WindowDC windowDC = win32::ClientDC(window);
    if (!windowDC) {
        LOG_ERROR(kTag, "CreateDC failed, error code: %u", LastError());
        return {};
    }
    const win32::UniqueMemoryDC memoryDC(CreateCompatibleDC(windowDC.get()));
    if (!memoryDC) {
        LOG_ERROR(kTag, "CreateCompatibleDC failed, error code: %u", LastError());
        return {};
    }
    const RECT rect = win32::WindowRect(window);
    if (!Utility::IsRectValid(rect)) {
        LOG_ERROR(kTag, "dwBmpSize < 4");
        return {};
    }
    const SIZE size{Utility::Width(rect), Utility::Height(rect)};
    const win32::UniqueBitmap bitmap(
        SurfaceBytes(size.cx, size.cy) != 0 ? CreateCompatibleBitmap(windowDC.get(), size.cx, size.cy) : nullptr);
    if (!bitmap) {
        LOG_ERROR(kTag, "CreateCompatibleBitmap failed, error code: %u", LastError());
        return {};
    }
    WindowAnswer answer = WindowAnswer::Failed;
    {
        // GetDIBits wants the bitmap deselected again.
        const auto selected = win32::Select(memoryDC.get(), bitmap.get());
        answer = DrawWindow(window, method, windowDC.get(), memoryDC.get(), size, patienceMs, late);
    }
    if (answer == WindowAnswer::Failed) {
        LOG_ERROR(kTag, "%s method=%d, capture failed, error code: %u", "RuvoCaptureSettings::IsSupportMethod",
                  static_cast<int>(method), LastError());
    }
    if (answer != WindowAnswer::Done) {
        return {answer, {}};
    }
    TestPixels drawn{WindowAnswer::Done, std::vector<RGBQUAD>(Utility::Area(rect))};
    BITMAPINFO info = win32::TopDownBitmapInfo(size.cx, size.cy);
    if (!GetDIBits(memoryDC.get(), bitmap.get(), 0, size.cy, drawn.pixels.data(), &info, DIB_RGB_COLORS)) {
        LOG_ERROR(kTag, "GetDIBits failed, error code: %u", LastError());
        return {};
    }
    return drawn;
}

// A method that does not work leaves pixels that are transparent, or have one channel at 0 and another at 255.
bool LooksDrawn(const RGBQUAD& pixel) {
    const auto [darkest, brightest] = std::minmax({pixel.rgbBlue, pixel.rgbGreen, pixel.rgbRed});
    return pixel.rgbReserved != 0 && (darkest > 0 || brightest < UINT8_MAX);
}

}  // namespace

void RuvoCaptureSettings::CheckWindowStatus(RuvoCaptureConfig& config, RuvoWindowTarget& target) {
    if (target.activated && target.restore.GetOutcome() == RecordClaim::Outcome::Lapsed) {
        // Its restore began only after its deadline, and did nothing: a fresh one goes by what the window is now.
        target.activated = false;
    }
    if (m_windowActive && !target.activated) {
        // Restoring another thread's window waits for that thread, which may be busy with an earlier errand or stop
        // answering at any moment; the restore may then begin or finish after this check, and must not bring the
        // window forward once the record no longer wants it, nor long after this check, when the user may have
        // minimised the window meanwhile. Tried again on the next check while the window hangs.
        const auto deadline = RecordClaim::Clock::now() + std::chrono::milliseconds(win32::kWindowPatienceMs);
        target.activated = win32::HandOverUnlessWindowHangs(
            target.window,
            [window = target.window, claim = target.restore.Share(deadline)] {
                claim.Settle(Utility::BringWindowToFront(window, [&claim] { return claim.Wanted(); }));
            },
            GetWindowPatienceMs());
    }
    WindowState now = ReadWindowState(target.window, target.last.rect);
    now.related = UpdateRelatedWindows(config, target, now.rect);
    const auto status = StatusChange(target.last, now);
    const auto related = RelatedChange(target.last, now);
    const bool moved = HasMoved(target.last, now);
    target.last = now;

    NotifyWindowStatus(target.window, status, now.rect);
    if (related != RUVO_WINDOW_STATUS_UNCHANGED) {
        NotifyWindowStatus(target.window, related, now.rect);
    }
    if (moved) {
        NotifyWindowMoved(target.window, now.rect);
    }
    if (status == RUVO_WINDOW_STATUS_DESTROYED) {
        NotifyCaptureError(RUVO_ERROR_TARGET_LOST);
    }
    if (status != RUVO_WINDOW_STATUS_UNCHANGED) {
        LOG_NOTICE(kTag, "%s, status = %d, %d,%d,%d,%d", __func__, status, LOG_RECT(now.rect));
    }
}

// Lists the windows that lie over `rect`, where the target is now, so that not even one frame shows them uncovered.
// The result, which the host hears of, is about where the target was at the last check.
bool RuvoCaptureSettings::UpdateRelatedWindows(RuvoCaptureConfig& config, RuvoWindowTarget& target, const RECT& rect) {
    if (m_targetMode != RuvoTargetMode::WindowsById) {
        target.coverExcludedWindows = m_coverExcludedWindows;
    }
    target.windows.clear();
    const std::function<void(HWND)> found = [&](HWND window) { OnRelatedWindowFound(*this, target, window); };
    EnumWindows(EnumWindowsProc, reinterpret_cast<LPARAM>(&found));
    const std::vector<HWND>& windows = target.windows;
    CheckProcessWindowStatus(windows, target);

    const auto self = std::ranges::find(windows, target.window);
    if (self == windows.end() || self == windows.begin()) {
        return false;
    }
    constexpr int kHundredth = 100;
    const uint32_t process = GetWindowProcessId(target.window);
    const std::wstring path = Utility::GetWindowProcessPath(target.window);
    bool covered = false;
    for (auto above = std::make_reverse_iterator(self); above != windows.rend(); ++above) {
        if ((!m_excludeSameProcess && GetWindowProcessId(*above) == process) || IsPartOfTarget(*above, path)) {
            continue;
        }
        const RECT aboveRect = win32::WindowRect(*above);
        if (const RECT overlap = Utility::Intersection(aboveRect, rect); Utility::IsRectValid(overlap)) {
            config.window.relatedWindows[*above] = overlap;
            config.excludedWindows.push_back(*above);
        }
        covered |= ExceedsShare(Utility::Intersection(aboveRect, target.last.rect), target.last.rect, kHundredth);
    }
    return covered;
}

BOOL CALLBACK RuvoCaptureSettings::EnumWindowsProc(HWND window, LPARAM context) {
    if (const auto* found = reinterpret_cast<const std::function<void(HWND)>*>(context)) {
        (*found)(window);
    }
    return TRUE;
}

// Lists the window when it shows and may lie over the target. A cloaked one is kept off the screen.
void RuvoCaptureSettings::OnRelatedWindowFound(const RuvoCaptureSettings& settings, RuvoWindowTarget& target,
                                               HWND window) {
    const bool mayCover =
        window == target.window || (!IsListed(target.coverExcludedWindows, window) && win32::CloakedState(window) == 0);
    if (IsWindowShowing(window) && !IsListed(settings.m_excludedWindows, window) && mayCover) {
        target.windows.push_back(window);
    }
}

void RuvoCaptureSettings::CheckProcessWindowStatus(const std::vector<HWND>& windows, RuvoWindowTarget& target) const {
    if (target.specialType != WindowSpecialType::PowerPoint &&
        target.specialType != WindowSpecialType::WpsPresentation) {
        return;
    }
    for (HWND window : windows) {
        const auto slideShow = window != target.window ? AsSlideShow(window, target.specialType) : std::nullopt;
        if (!slideShow) {
            continue;
        }
        const RuvoScreenCaptureProcessWindowInfo copy = *slideShow;
        GetCallback(RuvoCallbackType::ProcessWindowChange)
            .Call<ruvo_screencapture_capture_process_window_change_notify_func>(RUVO_PROCESS_WINDOW_SLIDE_SHOW, &copy);
        LOG_NOTICE(kTag, "%s,%X,%s,%s", "RuvoCaptureSettings::CheckProcessWindowStatus", Low32(window),
                   slideShow->title, slideShow->process_path);
        // Once per target.
        target.specialType = WindowSpecialType::None;
        return;
    }
}

void RuvoCaptureSettings::CheckWindowCaptureMethod(RuvoCaptureConfig& config, RuvoWindowTarget& target) const {
    // A window that does not show, or does not answer, would fail every test capture, so its choice waits too.
    config.window.method = KeepLastFrame;
    if (!target.last.IsShowing()) {
        return;
    }
    // The host's fixed method overrides the choice on every tick and leaves it alone, for when the host lets go again.
    WindowCaptureMethod method = m_windowMethod;
    if (method == None) {
        if (target.chosenMethod == None) {
            const std::optional<WindowCaptureMethod> chosen = ChooseWindowCaptureMethod(target);
            if (!chosen) {
                return;
            }
            target.chosenMethod = *chosen;
            target.testPrint = nullptr;
        }
        method = target.chosenMethod;
    }
    if (method == Unobscured && !IsWin8OrLater()) {
        method = Screen;
    } else if (method == ScreenCovered && m_systemVersion > WIN7 && !config.excludedWindows.empty()) {
        method = ScreenCoveredMagnified;
    }
    // Where a cloaked window would be, the screen shows something else: another virtual desktop, say.
    if (!CopiesFromScreen(method) || win32::CloakedState(target.window) == 0) {
        config.window.method = method;
    }
}

std::optional<WindowCaptureMethod> RuvoCaptureSettings::ChooseWindowCaptureMethod(RuvoWindowTarget& target) const {
    const HWND window = target.window;
    std::vector<WindowCaptureMethod> candidates;
    switch (target.modeOfChoice) {
        case RUVO_WINDOW_MODE_AUTOMATIC:
            candidates = {PrintFullContent, PrintClientOnly, Print};
            break;
        case RUVO_WINDOW_MODE_CLIENT_AREA:
            candidates = {PrintFullContent};
            break;
        case RUVO_WINDOW_MODE_SCREEN:
            return Screen;
        case RUVO_WINDOW_MODE_SCREEN_COVERED:
            return ScreenCovered;
        case RUVO_WINDOW_MODE_UNOBSCURED:
            return Unobscured;
        default:
            return None;
    }
    const bool layeredOnWin7 = m_systemVersion == WIN7 && (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED);
    candidates.push_back(layeredOnWin7 ? BltLayered : Blt);
    for (; target.candidatesRuledOut < candidates.size(); ++target.candidatesRuledOut) {
        const WindowCaptureMethod method = candidates[target.candidatesRuledOut];
        switch (IsSupportMethod(window, method, GetWindowPatienceMs(), target.testPrint)) {
            case win32::WindowAnswer::Done:
                return method;
            case win32::WindowAnswer::Late:
                // A busy or slow window says nothing about the method; it is asked again on a later tick, which takes
                // this print should it have finished by then.
                return std::nullopt;
            case win32::WindowAnswer::Failed:
                break;
        }
    }
    LOG_ERROR(kTag, "CheckWindowCaptureMethod, callback capture error, code: %d", RUVO_ERROR_NO_WINDOW_METHOD);
    NotifyCaptureError(RUVO_ERROR_NO_WINDOW_METHOD);
    return layeredOnWin7 ? Screen : Unobscured;
}

win32::WindowAnswer RuvoCaptureSettings::IsSupportMethod(HWND window, WindowCaptureMethod method, DWORD patienceMs,
                                                         win32::LatePrint& late) {
    if (method != Blt && method != BltLayered && !Utility::IsDwmCompositionEnabled()) {
        return win32::WindowAnswer::Failed;
    }
    const TestPixels drawn = TestCapture(window, method, patienceMs, late);
    if (drawn.answer != win32::WindowAnswer::Done) {
        return drawn.answer;
    }
    return std::ranges::any_of(drawn.pixels, LooksDrawn) ? win32::WindowAnswer::Done : win32::WindowAnswer::Failed;
}

void RuvoCaptureSettings::CheckWindowSpecialType(RuvoWindowTarget& target) {
    target.specialType = IsChromeWindow(target.window)            ? WindowSpecialType::Chrome
                         : IsPowerPointWindow(target.window)      ? WindowSpecialType::PowerPoint
                         : IsWpsPresentationWindow(target.window) ? WindowSpecialType::WpsPresentation
                                                                  : WindowSpecialType::None;
    LOG_NOTICE(kTag, "WindowSpecialType:%d", static_cast<int>(target.specialType));
}
