#include "capture/methods/capture_magnifier.h"

#include <cstring>
#include <mutex>
#include <system_error>

#include "capture/control/capture_log.h"
#include "capture/control/capture_settings.h"
#include "capture/control/geometry.h"
#include "capture/control/system_version.h"
#include "capture/control/utility.h"
#include "capture/win32/gdi.h"
#include "capture/win32/mutex.h"

using Utility::Height;
using Utility::Width;
using win32::kBytesPerPixel;

namespace {

constexpr char kTag[] = "RuvoCaptureMagnifier";

constexpr UINT kQuitMessage = 11110;

// How long a capture waits for a control that renders only after MagSetWindowSource has returned. Longer than the
// system's composition takes for a frame, yet short beside the time that a host allows a frame.
constexpr DWORD kRenderWaitMs = 100;
// A control that has not rendered in time in so many captures in a row is taken for one that does not for a while,
// which would otherwise hold up every tick by the wait. After the back-off, a single miss is enough.
constexpr uint32_t kMissedRendersBeforeBackingOff = 10;

// The tile that a control is rendering, and where its pixels go.
struct TileOrder {
    HWND control;
    uint8_t* output;
    LONG outputWidth;
    RECT tile;    // in the output
    RECT source;  // on the screen; a render of any other rectangle was asked for by another capture
    bool rendered = false;
    bool delivered = false;  // rendered, and not blank
};

// The scaling callback has no context argument, and may come at any time: the control also repaints by itself, and may
// render a capture's tile after MagSetWindowSource has returned. It finds an order here only while that order's output
// is valid.
win32::Mutex g_orderLock;  // guards the pointer and the order behind it
win32::ConditionVariable g_orderRendered;
TileOrder* g_order = nullptr;

void PublishOrder(TileOrder* order) {
    const std::lock_guard lock(g_orderLock);
    g_order = order;
}

void AwaitRender(const TileOrder& order) {
    std::unique_lock lock(g_orderLock);
    const ULONGLONG deadline = GetTickCount64() + kRenderWaitMs;
    for (ULONGLONG now = GetTickCount64(); !order.rendered && now < deadline; now = GetTickCount64()) {
        g_orderRendered.WaitFor(g_orderLock, static_cast<DWORD>(deadline - now));
    }
}

void CopyTile(const TileOrder& order, const uint8_t* source) {
    const size_t rowBytes = static_cast<size_t>(Width(order.tile)) * kBytesPerPixel;
    for (LONG row = order.tile.top; row < order.tile.bottom; ++row, source += rowBytes) {
        const size_t firstPixel = static_cast<size_t>(row) * order.outputWidth + order.tile.left;
        std::memcpy(order.output + firstPixel * kBytesPerPixel, source, rowBytes);
    }
}

bool IsBlank(const uint8_t* bytes, size_t size) {
    return bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0;
}

// Into how many equal parts a length must be cut so that none exceeds the limit.
LONG PartsOf(LONG length, LONG limit) {
    return limit > 0 && limit < length ? (length - 1) / limit + 1 : 1;
}

void RegisterHostClass(const std::wstring& name) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name.c_str();
    RegisterClassExW(&windowClass);
}

}  // namespace

RuvoCaptureMagnifier::RuvoCaptureMagnifier(const RuvoCaptureSettings* settings) : m_settings(settings) {
    InitMagLibrary();
}

bool RuvoCaptureMagnifier::InitMagLibrary() {
    const win32::Module& module = m_api.module = win32::Module(L"magnification.dll");
    if (!module) {
        LOG_ERROR(kTag, "%s, load magnification.dll faild, error = %d", __func__, LastError());
        return false;
    }
    if (!module.Find("MagInitialize", m_api.initialize) || !module.Find("MagUninitialize", m_api.uninitialize) ||
        !module.Find("MagSetWindowSource", m_api.setWindowSource) ||
        !module.Find("MagSetImageScalingCallback", m_api.setImageScalingCallback) ||
        !module.Find("MagSetWindowFilterList", m_api.setWindowFilterList)) {
        LOG_ERROR(kTag, "%s, load magnification function faild, error = %d", __func__, LastError());
        FreeMagLibrary();
        return false;
    }
    return true;
}

bool RuvoCaptureMagnifier::CanUse(const RuvoCaptureConfig& config) const {
    const bool targetAllows = config.captureType != RuvoCaptureType::Window ||
                              config.window.method == WindowCaptureMethod::Unobscured ||
                              config.window.method == WindowCaptureMethod::ScreenCoveredMagnified;
    return m_api.module && config.systemVersion != WIN7 && m_state != State::Broken && targetAllows &&
           !config.excludedWindows.empty();
}

bool RuvoCaptureMagnifier::InitMagnifier(const RuvoCaptureConfig& config) {
    if (m_windows.control && !HasLivingControl()) {
        // Anybody may destroy the hidden window, or end its thread. Then the magnifier starts afresh.
        LOG_WARNING(kTag, "%s, the magnifier's window is gone", __func__);
        Stop();
    }
    if (m_windows.control || !m_api.module) {
        return m_windows.control != nullptr;
    }
    LOG_NOTICE(kTag, "InitMagnifier,CaptureRect = {%d,%d,%d,%d},PrimaryScreenRect = {%d,%d,%d,%d}",
               LOG_RECT(config.rcInScreen), LOG_RECT(config.rcPrimary));
    std::promise<Windows> ready;
    std::future<Windows> windows = ready.get_future();
    try {
        m_thread = std::thread(&RuvoCaptureMagnifier::ThreadProc, this, std::move(ready));
    } catch (const std::system_error&) {
        return false;
    }
    m_windows = windows.get();
    if (!m_windows.control) {
        Stop();
        return false;
    }
    return true;
}

// A handle of a destroyed window may come back for another one, of another thread.
bool RuvoCaptureMagnifier::HasLivingControl() const {
    return IsWindow(m_windows.control) && GetWindowThreadProcessId(m_windows.control, nullptr) == m_windows.threadId;
}

void RuvoCaptureMagnifier::Stop() {
    if (m_windows.control) {
        // To the thread, because anybody may have closed its window.
        PostThreadMessageW(m_windows.threadId, kQuitMessage, 0, 0);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_windows = {};
    m_sizedFor = {};
}

void RuvoCaptureMagnifier::ThreadProc(std::promise<Windows> ready) const {
    if (m_settings) {
        m_settings->SetThreadDpiAwarenessPerMonitor();
    }
    if (m_api.initialize()) {
        const std::wstring className = win32::ClassNameFor(L"MagnifierWindow", this);
        RegisterHostClass(className);
        WindowLoop(className, ready);
        UnregisterClassW(className.c_str(), GetModuleHandleW(nullptr));
    } else {
        ready.set_value({});
    }
    m_api.uninitialize();
}

void RuvoCaptureMagnifier::WindowLoop(const std::wstring& className, std::promise<Windows>& ready) const {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // The control demands a layered, opaque parent. It is never shown, and takes the control with it.
    const win32::UniqueWindow host(CreateWindowExW(WS_EX_LAYERED, className.c_str(), L"RuvoHostWinMagnifier",
                                                   WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, nullptr, nullptr, instance,
                                                   nullptr));
    SetLayeredWindowAttributes(host.get(), 0, UINT8_MAX, LWA_ALPHA);
    const HWND control = CreateWindowExW(0, L"Magnifier", L"RuvoControlWinMagnifier", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                         host.get(), nullptr, instance, nullptr);
    if (!control) {
        ready.set_value({});
        return;
    }
    m_api.setImageScalingCallback(control, ScalingCallback);
    ready.set_value({GetCurrentThreadId(), host.get(), control});

    for (MSG message; GetMessageW(&message, nullptr, 0, 0) > 0 && message.message != kQuitMessage;) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool RuvoCaptureMagnifier::GetFrame(uint8_t* data, const RuvoCaptureConfig& config) {
    if (m_outage.IsWaiting(GetTickCount64()) || !InitMagnifier(config)) {
        return false;
    }
    const Rendering rendering = Render(data, config);
    if (rendering != Rendering::Delivered) {
        LOG_ERROR(kTag, "%s, MagSetWindowSource faild, error = %d", __func__, LastError());
    }
    // A render that came too late says nothing of the pictures to come, unless renders keep coming too late.
    if (rendering == Rendering::Missed) {
        if (++m_missedRenders >= kMissedRendersBeforeBackingOff || m_outage.HasFailed()) {
            LOG_WARNING(kTag, "%s, the magnifier does not render, it is tried again later", __func__);
            Stop();
            m_missedRenders = 0;
            m_outage.Failed(GetTickCount64());
        }
        return false;
    }
    m_missedRenders = 0;
    if (rendering != Rendering::Refused) {
        m_outage.Succeeded();
    }
    if (m_state == State::Untried) {
        m_state = rendering == Rendering::Delivered ? State::Working : State::Broken;
    }
    return rendering == Rendering::Delivered;
}

RuvoCaptureMagnifier::Rendering RuvoCaptureMagnifier::Render(uint8_t* data, const RuvoCaptureConfig& config) {
    const RECT& shown = config.rcInScreen;
    const RECT area{shown.left, shown.top, shown.left + config.width, shown.top + config.height};
    const std::vector<RECT> tiles = CaptureTiles(area, config.rcPrimary);
    std::vector<HWND> excluded = config.excludedWindows;
    if (!ResizeWindows(tiles.front()) ||
        !m_api.setWindowFilterList(m_windows.control, MW_FILTERMODE_EXCLUDE, static_cast<int>(excluded.size()),
                                   excluded.data())) {
        return Rendering::Refused;
    }
    std::memset(data, 0, SurfaceBytes(config.width, config.height));

    bool delivered = false;
    for (const RECT& tile : tiles) {
        TileOrder order{m_windows.control, data, config.width, Utility::RelativeTo(tile, area), tile};
        PublishOrder(&order);
        // The control renders on its own thread, mostly before this returns.
        const bool accepted = m_api.setWindowSource(m_windows.control, tile);
        const win32::KeepLastError keep;
        if (accepted) {
            AwaitRender(order);
        }
        PublishOrder(nullptr);
        if (!accepted) {
            return Rendering::Refused;
        }
        // A tile that never came would leave its part of the picture black.
        if (!order.rendered) {
            return Rendering::Missed;
        }
        delivered |= order.delivered;
    }
    return delivered ? Rendering::Delivered : Rendering::Blank;
}

std::vector<RECT> RuvoCaptureMagnifier::CaptureTiles(const RECT& captureRect, const RECT& primaryRect) {
    const LONG columns = PartsOf(Width(captureRect), Width(primaryRect));
    const LONG rows = PartsOf(Height(captureRect), Height(primaryRect));
    const LONG width = Width(captureRect) / columns;
    const LONG height = Height(captureRect) / rows;
    std::vector<RECT> tiles;
    for (LONG column = 0; column < columns; ++column) {
        for (LONG row = 0; row < rows; ++row) {
            const LONG left = captureRect.left + column * width;
            const LONG top = captureRect.top + row * height;
            tiles.push_back({left, top, left + width, top + height});
        }
    }
    return tiles;
}

bool RuvoCaptureMagnifier::ResizeWindows(const RECT& tile) {
    if (Utility::IsRectSameSize(tile, m_sizedFor)) {
        return true;
    }
    // Even a hidden window would otherwise take the foreground from the user.
    const auto resize = [&](HWND window) {
        return SetWindowPos(window, nullptr, 0, 0, Width(tile), Height(tile), SWP_NOACTIVATE) != FALSE;
    };
    const bool resized = resize(m_windows.host) && resize(m_windows.control);
    m_sizedFor = resized ? tile : RECT{};
    return resized;
}

BOOL CALLBACK RuvoCaptureMagnifier::ScalingCallback(HWND window, void* source, MAGIMAGEHEADER sourceHeader, void*,
                                                    MAGIMAGEHEADER, RECT unclipped, RECT, HRGN) {
    const std::lock_guard lock(g_orderLock);
    const auto* pixels = static_cast<const uint8_t*>(source);
    const size_t size = sourceHeader.cbSize;
    if (!g_order || g_order->control != window || !Utility::IsRectEqual(unclipped, g_order->source) || size == 0 ||
        size != SurfaceBytes(Width(g_order->tile), Height(g_order->tile))) {
        return TRUE;
    }
    g_order->rendered = true;
    if (!IsBlank(pixels, size)) {
        CopyTile(*g_order, pixels);
        g_order->delivered = true;
    }
    g_orderRendered.NotifyAll();
    return TRUE;
}
