// A magnifier control at a scale of one. It composes the desktop from the windows that are not filtered out, on the
// control's own thread, and as much of it as the control and the primary screen have room for.
#include "tests/support/stand_ins/magnification.h"

#include <windows.h>

#include <magnification.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "capture/win32/gdi.h"
#include "capture/win32/mutex.h"
#include "capture/win32/window.h"

namespace {

using Callback = BOOL(CALLBACK*)(HWND, void*, MAGIMAGEHEADER, void*, MAGIMAGEHEADER, RECT, RECT, HRGN);

constexpr wchar_t kClassName[] = L"Magnifier";

// Every call on a control is one of these messages, so that only the control's thread touches its state.
enum : UINT { kSetCallback = WM_USER, kSetFilter, kSetSource };

// The state of one control window. WM_CREATE allocates it and stores it in GWLP_USERDATA, and
// WM_NCDESTROY deletes it.
struct Control {
    Callback callback = nullptr;
    std::vector<HWND> filtered;
    std::map<UINT_PTR, RECT> lateRenders;  // by timer
    std::optional<RECT> nextRender;        // that waits for the next request
    UINT_PTR lastTimer = 0;
};

// What a callback needs besides the pixels, kept by value so that the last one can be repeated.
struct Delivery {
    void Run(std::vector<uint32_t>& pixels) const {
        // The rows follow each other without padding, so the stride is the width times the size of
        // a pixel.
        const MAGIMAGEHEADER header{.width = static_cast<UINT>(size.cx),
                                    .height = static_cast<UINT>(size.cy),
                                    .format = {},
                                    .stride = static_cast<UINT>(size.cx * win32::kBytesPerPixel),
                                    .offset = 0,
                                    .cbSize = pixels.size() * win32::kBytesPerPixel};
        // The source rectangles are on the screen, as the control was given them.
        const RECT clipped{source.left, source.top, source.left + size.cx, source.top + size.cy};
        // The source goes along whole, and the clipped rectangle says how much of it was rendered.
        // For a source from 100 to 600 and a picture 300 wide, the clipped one runs from 100 to
        // 400.
        callback(window, pixels.data(), header, nullptr, header, source, clipped, nullptr);
    }

    Callback callback = nullptr;
    HWND window = nullptr;
    RECT source{};
    SIZE size{};
};

test::MagnifierStandIn g_standIn;
// Held while the callback runs, so a repeat from the test's thread does not overlap with a
// delivery from a control. The callback must therefore not ask for a repeat itself.
win32::Mutex g_lastDeliveryLock;  // owns no kernel object, as the library's locks do
Delivery g_lastDelivery;

std::vector<uint32_t> Compose(POINT origin, SIZE size, const std::vector<HWND>& filtered) {
    const win32::UniqueMemoryDC dc(CreateCompatibleDC(nullptr));
    const win32::Dib dib = win32::CreateTopDownDib(size.cx, size.cy);
    const win32::Selection selection = win32::Select(dc.get(), dib.bitmap.get());
    // Goes from the bottom of the Z order upwards, so that higher windows are drawn over lower
    // ones, as on the screen.
    for (HWND window = GetWindow(GetTopWindow(nullptr), GW_HWNDLAST); window; window = GetWindow(window, GW_HWNDPREV)) {
        if (IsWindowVisible(window) && std::ranges::count(filtered, window) == 0) {
            const RECT rect = win32::WindowRect(window);
            // With the origin at 100, a window whose left edge is at 150 lands at 50. One that
            // starts further left gets a negative position, and GDI clips it.
            BitBlt(dc.get(), rect.left - origin.x, rect.top - origin.y, rect.right - rect.left, rect.bottom - rect.top,
                   win32::WholeWindowDC(window).get(), 0, 0, SRCCOPY);
        }
    }
    // GDI may still hold the drawing back in a batch, and the bits below are read without its
    // help.
    GdiFlush();
    const auto* const bits = reinterpret_cast<const uint32_t*>(dib.bits);
    std::vector<uint32_t> pixels(bits, bits + size.cx * size.cy);
    for (uint32_t& pixel : pixels) {
        // The top byte is alpha, which GDI does not keep up, so it is set to opaque: 0x00112233
        // becomes 0xFF112233.
        pixel = g_standIn.rendersBlank ? 0 : pixel | 0xFF000000;
    }
    return pixels;
}

void Render(HWND window, const Control& control, const RECT& source) {
    RECT room{};
    RECT parentRoom{};
    GetClientRect(window, &room);
    GetClientRect(GetParent(window), &parentRoom);
    // The smallest of four limits wins. A source 500 wide in a control 300 wide gives 300, or 200
    // if the parent's client area is no wider than that.
    const SIZE size{
        std::min<LONG>({source.right - source.left, room.right, parentRoom.right, GetSystemMetrics(SM_CXSCREEN)}),
        std::min<LONG>({source.bottom - source.top, room.bottom, parentRoom.bottom, GetSystemMetrics(SM_CYSCREEN)})};
    // Nothing is delivered or counted then, and g_lastDelivery stays as it was.
    if (!control.callback || size.cx <= 0 || size.cy <= 0) {
        return;
    }
    std::vector<uint32_t> pixels = Compose({source.left, source.top}, size, control.filtered);
    const std::lock_guard lock(g_lastDeliveryLock);
    g_lastDelivery = {control.callback, window, source, size};
    g_lastDelivery.Run(pixels);
    ++g_standIn.tiles;
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for the messages that come before WM_CREATE has stored it; those reach the default
    // case, which does not use it.
    auto* const control = reinterpret_cast<Control*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_CREATE:
            // Returning -1 makes CreateWindowExW fail. A control is also refused when its parent
            // is not layered.
            if (g_standIn.faults.Fails("CreateWindow") ||
                !(GetWindowLongW(GetParent(window), GWL_EXSTYLE) & WS_EX_LAYERED)) {
                return -1;
            }
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new Control));
            ++g_standIn.controls;
            return 0;
        case WM_NCDESTROY:
            // Null when WM_CREATE refused the window, which was then never counted.
            g_standIn.controls -= control != nullptr;
            delete control;
            return 0;
        case kSetCallback:
            control->callback = reinterpret_cast<Callback>(lParam);
            return TRUE;
        case kSetFilter:
            // Copies the list, so the caller's array need only last for the call. A count of 0
            // filters out nothing.
            control->filtered.assign(reinterpret_cast<HWND*>(lParam), reinterpret_cast<HWND*>(lParam) + wParam);
            return TRUE;
        case kSetSource: {
            const RECT source = *reinterpret_cast<const RECT*>(lParam);
            // The settings are tried in this order, and one request uses just one of them. A
            // request left unrendered is dropped: it neither takes the place of nextRender nor
            // starts a timer.
            if (g_standIn.requestsLeftUnrendered > 0) {
                --g_standIn.requestsLeftUnrendered;
            } else if (g_standIn.rendersOnNextRequest) {
                // Stores the new rectangle and takes out the one before it. Of the requests A, B
                // and C, the first renders nothing, the second renders A and the third renders B.
                if (const std::optional<RECT> previous = std::exchange(control->nextRender, source)) {
                    Render(window, *control, *previous);
                }
            } else if (const int delay = g_standIn.renderDelayMs; delay > 0) {
                // A new number for each request, since SetTimer with one in use would restart that
                // timer and lose the earlier render.
                const UINT_PTR timer = ++control->lastTimer;
                control->lateRenders[timer] = source;
                SetTimer(window, timer, delay, nullptr);
            } else {
                Render(window, *control, source);
            }
            return TRUE;
        }
        case WM_TIMER:
            // A window timer repeats until it is killed, and each request is to be rendered once.
            KillTimer(window, wParam);
            if (const auto late = control->lateRenders.find(wParam); late != control->lateRenders.end()) {
                // Copied first, as erasing the entry invalidates the iterator.
                const RECT source = late->second;
                control->lateRenders.erase(late);
                Render(window, *control, source);
            }
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// A call that is to fail does not reach the control. SendMessageW returns only after the control's
// thread has handled the message, so the argument may point into the caller's stack. It gives 0,
// and so FALSE, when the window no longer exists.
BOOL Send(const char* call, HWND window, UINT message, WPARAM wParam, auto* argument) {
    return !g_standIn.faults.Fails(call) && SendMessageW(window, message, wParam, reinterpret_cast<LPARAM>(argument));
}

}  // namespace

STAND_IN_API BOOL WINAPI MagInitialize() {
    if (g_standIn.faults.Fails(__func__)) {
        return FALSE;
    }
    WNDCLASSW windowClass{};
    // Lets other modules of the process create the control by its class name alone.
    windowClass.style = CS_GLOBALCLASS;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleW(L"magnification.dll");
    windowClass.lpszClassName = kClassName;
    // Fails when the class is registered already, as in a second MagInitialize; that is ignored,
    // and the count still goes up.
    RegisterClassW(&windowClass);
    ++g_standIn.initialisations;
    return TRUE;
}

// Fails while a control exists.
STAND_IN_API BOOL WINAPI MagUninitialize() {
    if (!UnregisterClassW(kClassName, GetModuleHandleW(L"magnification.dll"))) {
        return FALSE;
    }
    --g_standIn.initialisations;
    return TRUE;
}

STAND_IN_API BOOL WINAPI MagSetImageScalingCallback(HWND window, Callback callback) {
    return Send(__func__, window, kSetCallback, 0, callback);
}

STAND_IN_API BOOL WINAPI MagSetWindowFilterList(HWND window, DWORD mode, int count, HWND* windows) {
    return mode == MW_FILTERMODE_EXCLUDE && count >= 0 && Send(__func__, window, kSetFilter, count, windows);
}

STAND_IN_API BOOL WINAPI MagSetWindowSource(HWND window, RECT source) {
    // Counts the calls that are made to fail, too.
    ++g_standIn.requests;
    return Send(__func__, window, kSetSource, 0, &source);
}

test::MagnifierStandIn* test::Magnifier() {
    return &g_standIn;
}

void test::RepeatLastMagnifierCallback() {
    const std::lock_guard lock(g_lastDeliveryLock);
    // Runs on the caller's thread, not the control's. There must have been a delivery before, as
    // the callback is null until then.
    std::vector<uint32_t> grey(g_lastDelivery.size.cx * g_lastDelivery.size.cy, 0xFF808080);
    g_lastDelivery.Run(grey);
}
