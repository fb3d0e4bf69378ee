#include "capture/methods/capture_wgc.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "capture/control/capture_log.h"
#include "capture/control/system_version.h"
#include "capture/control/utility.h"
#include "capture/win32/window.h"

using win32::Check;
using win32::ComError;
using win32::ComPtr;
using win32::Query;
using namespace win32::runtime;

namespace {

constexpr char kTag[] = "RuvoCaptureManager";

constexpr uint32_t kFirstSystemVersion = WIN10 + 18362;
constexpr wchar_t kContract[] = L"Windows.Foundation.UniversalApiContract";
constexpr uint16_t kContractVersion = 8;
constexpr wchar_t kItemClass[] = L"Windows.Graphics.Capture.GraphicsCaptureItem";
constexpr wchar_t kFramePoolClass[] = L"Windows.Graphics.Capture.Direct3D11CaptureFramePool";
constexpr wchar_t kSessionClass[] = L"Windows.Graphics.Capture.GraphicsCaptureSession";

constexpr DirectXPixelFormat kPixelFormat = DirectXPixelFormat::B8G8R8A8UIntNormalized;
constexpr INT32 kPoolBuffers = 2;
constexpr uint32_t kMaxFailures = 3;
// A target that does not change sends no frames, and neither does a session that has died. So a frame grows old.
constexpr uint32_t kReadsPerFrame = 31;

void Close(IUnknown* object) {
    try {
        if (object) {
            Check(Query<IClosable>(object)->Close());
        }
    } catch (const ComError& error) {
        LOG_ERROR(kTag, "RuvoCaptureWGC::ResetHolder error:%d", int{error.result});
    }
}

void LogSessionError(const ComError& error) {
    LOG_ERROR(kTag, "RuvoCaptureWGC::UpdateCaptureConfig error:%d", int{error.result});
}

// A window's item shows the window alone, pixel for pixel. So it cannot stand for the screen over the window, with
// what lies on top of it, nor for a frame of another scale than the screen's, as that of a window that knows nothing of
// DPI is. Such a frame may still be a pixel larger, where its size was made even.
bool ShowsWhatTheWindowAsks(const RuvoCaptureConfig& config) {
    using enum WindowCaptureMethod;
    const WindowCaptureMethod method = config.window.method;
    const bool fromScreen = method == Screen || method == ScreenCovered || method == ScreenCoveredMagnified;
    return !fromScreen && std::abs(config.width - Utility::Width(config.rcInScreen)) <= 1 &&
           std::abs(config.height - Utility::Height(config.rcInScreen)) <= 1;
}

// Where the frame's top-left corner lies in the item's picture. A monitor's frame is all of it; a window's item shows
// the window's visible frame, not its whole rectangle. Empty when the window is gone.
std::optional<POINT> FrameOriginOf(const RuvoCaptureConfig& config) {
    if (config.captureType != RuvoCaptureType::Window) {
        return POINT{};
    }
    const RECT item = win32::VisibleFrame(config.window.hwnd);
    if (!Utility::IsRectValid(item)) {
        return std::nullopt;
    }
    return POINT{config.rcInScreen.left - item.left, config.rcInScreen.top - item.top};
}

std::wstring DeviceNameOf(const RuvoCaptureConfig& config) {
    return config.strDCDevice.empty() && config.window.hwnd ? Utility::GetWindowMonitorName(config.window.hwnd)
                                                            : config.strDCDevice;
}

}  // namespace

bool RuvoCaptureWGC::Init() {
    if (!m_apartment.emplace()) {
        return false;
    }
    m_d3d11 = win32::Module(L"D3D11.dll");
    if (!m_d3d11.Find("D3D11CreateDevice", m_createDevice) ||
        !m_d3d11.Find("CreateDirect3D11DeviceFromDXGIDevice", m_createRuntimeDevice)) {
        return false;
    }
    LOG_NOTICE(kTag, "RuvoCaptureWGC init success");
    return true;
}

// Objects go before the apartment that they live in, and before the library that holds their code.
void RuvoCaptureWGC::Uninit() {
    ResetHolder();
    m_dispatcherQueue.Reset();
    m_direct3D = {};
    m_apartment.reset();
    m_createDevice = nullptr;
    m_createRuntimeDevice = nullptr;
    m_d3d11 = {};
}

void RuvoCaptureWGC::LeaveThread() {
    EndEverySession();
    if (m_dispatcherQueue) {
        // Events that are still queued hold on to their sources.
        win32::PumpMessages();
        m_dispatcherQueue.Reset();
    }
}

bool RuvoCaptureWGC::IsSupported(const RuvoCaptureConfig& config) {
    const bool suitsTarget = config.captureType == RuvoCaptureType::Window
                                 ? ShowsWhatTheWindowAsks(config)
                                 : config.captureType == RuvoCaptureType::Screen && config.excludedWindows.empty();
    const auto session = m_sessions.find(TargetKeyOf(config.id));
    const bool waits = session != m_sessions.end() && session->second.retry.IsWaiting(GetTickCount64());
    if (config.systemVersion < kFirstSystemVersion || !suitsTarget || waits || !m_createDevice ||
        !m_createRuntimeDevice) {
        return false;
    }
    if (!m_runtime) {
        m_runtime.emplace();
    }
    try {
        if (!m_contractPresent.has_value()) {
            m_contractPresent = m_runtime->IsApiContractPresent(kContract, kContractVersion);
        }
        return *m_contractPresent;
    } catch (const ComError&) {
        return false;
    }
}

bool RuvoCaptureWGC::IsActive() const {
    return std::ranges::any_of(m_sessions, [](const auto& session) { return session.second.active; });
}

// As long as a session runs, the system renders for it and draws a border around its target.
void RuvoCaptureWGC::BeginPass(const RuvoCaptureConfigMap& configs, uint32_t maxIdlePasses) {
    ++m_pass;
    m_current = nullptr;
    for (auto entry = m_sessions.begin(); entry != m_sessions.end();) {
        auto& [key, session] = *entry;
        const bool idle = session.active && m_pass - session.lastWanted > maxIdlePasses;
        if (idle) {
            LOG_WARNING(kTag, "%s", "2s wgc failed");
        }
        if (!idle && configs.contains(key)) {
            ++entry;
            continue;
        }
        ResetSession(session);
        entry = m_sessions.erase(entry);
    }
}

void RuvoCaptureWGC::UpdateCaptureConfig(const RuvoCaptureConfig& config, bool cursorVisible) {
    m_outputSize = {config.width, config.height};
    m_outputOrigin = FrameOriginOf(config);
    Session& session = *(m_current = &m_sessions[TargetKeyOf(config.id)]);
    session.lastWanted = m_pass;
    const Target target{config.captureType, config.hMonitor, config.window.hwnd};
    const std::wstring deviceName = DeviceNameOf(config);
    // A session on a device that the driver has lost sends frames that cannot be read, and so does every other.
    if (!m_direct3D.IsUsable()) {
        EndEverySession();
        for (auto& [key, other] : m_sessions) {
            other.runtimeDevice.Reset();
        }
    }
    if (!session.runtimeDevice || deviceName != session.deviceName) {
        session.runtimeDevice.Reset();
        if (!CreateDuplication() || !(session.runtimeDevice = CreateRuntimeDevice())) {
            // A session that is left shows the target before this one.
            EndFailedSession(session);
            return;
        }
        ResetSession(session);
    } else if (target != session.target) {
        ResetSession(session);
    }
    session.deviceName = deviceName;
    session.target = target;

    try {
        SetCursorCaptureEnabled(session, cursorVisible);
    } catch (const ComError& error) {
        LogSessionError(error);
        EndFailedSession(session);
    }
    if (!session.active) {
        StartSession(session);
    }
}

bool RuvoCaptureWGC::CreateDuplication() {
    if (!m_createDevice) {
        return false;
    }
    if (const HRESULT result = m_direct3D.CreateIfMissing(m_createDevice); FAILED(result)) {
        LOG_ERROR(kTag, "RuvoCaptureWGC::CreateDuplication failed %d, result %ld", LastError(), result);
        return false;
    }
    return true;
}

ComPtr<win32::runtime::IDirect3DDevice> RuvoCaptureWGC::CreateRuntimeDevice() {
    ComPtr<IDXGIDevice> dxgiDevice;
    if (const HRESULT result = m_direct3D.device.As(&dxgiDevice); FAILED(result)) {
        LOG_ERROR(kTag, "RuvoCaptureWGC::UpdateCaptureConfig get device failed %d, result %ld", LastError(), result);
        return nullptr;
    }
    try {
        ComPtr<IInspectable> device;
        Check(m_createRuntimeDevice(dxgiDevice.Get(), device.GetAddressOf()));
        return Query<win32::runtime::IDirect3DDevice>(device.Get());
    } catch (const ComError& error) {
        LOG_ERROR(kTag, "RuvoCaptureWGC::UpdateCaptureConfigFailed to get WinRT device %d, result %ld", LastError(),
                  error.result);
        return nullptr;
    }
}

void RuvoCaptureWGC::StartSession(Session& session) {
    // The item and the pool raise their events through the queue of the thread that creates them.
    if (!m_dispatcherQueue) {
        m_dispatcherQueue = win32::CreateDispatcherQueueOnThisThread();
    }
    try {
        const ComPtr<IItem> item = CreateHeldItem(session.target);
        if (!item) {
            // The system refuses some windows, and may take another while later.
            LOG_ERROR(kTag, "RuvoCaptureWGC::UpdateCaptureConfig create item failed");
            session.retry.Failed(GetTickCount64());
            return;
        }
        CaptureItem(session, item);
        session.failures = 0;
        session.retry.Succeeded();
        session.active = true;
    } catch (const ComError& error) {
        LogSessionError(error);
        EndFailedSession(session);
    }
    LOG_NOTICE(kTag, "RuvoCaptureWGC::UpdateCaptureConfig StartCapture");
}

ComPtr<IGraphicsCaptureItem> RuvoCaptureWGC::CreateHeldItem(const Target& target) const {
    LOG_NOTICE(kTag, "RuvoCaptureWGC::UpdateCaptureConfig get factory");
    const auto interop = m_runtime->GetActivationFactory<IGraphicsCaptureItemInterop>(kItemClass);
    LOG_NOTICE(kTag, "RuvoCaptureWGC::UpdateCaptureConfig get factory finsh");
    ComPtr<IItem> item = CreateCaptureItem(interop.Get(), target.window, target.monitor);
    LOG_NOTICE(kTag, "RuvoCaptureWGC::UpdateCaptureConfig create item finsh");
    return item;
}

ComPtr<IGraphicsCaptureItem> RuvoCaptureWGC::CreateCaptureItem(IGraphicsCaptureItemInterop* interop, HWND window,
                                                               HMONITOR monitor) {
    ComPtr<IItem> item;
    HRESULT result;
    if (window) {
        LOG_NOTICE(kTag, "RuvoCaptureWGC::UpdateCaptureConfig create item");
        result = interop->CreateForWindow(window, IItem::kIid, &item);
        LOG_NOTICE(kTag, "RuvoCaptureWGC::UpdateCaptureConfig create item hr:%08X", static_cast<unsigned>(result));
    } else {
        result = interop->CreateForMonitor(monitor, IItem::kIid, &item);
    }
    return SUCCEEDED(result) ? item : nullptr;
}

void RuvoCaptureWGC::CaptureItem(Session& session, const ComPtr<IItem>& item) {
    Holder& holder = session.holder;
    holder.item = item;
    Check(item->get_Size(&holder.poolSize));
    const auto pools = m_runtime->GetActivationFactory<IDirect3D11CaptureFramePoolStatics>(kFramePoolClass);
    Check(pools->Create(session.runtimeDevice.Get(), kPixelFormat, kPoolBuffers, holder.poolSize, &holder.pool));
    Check(holder.pool->CreateCaptureSession(item.Get(), &holder.session));
    ApplyCursorCapture(session);

    const auto frameArrived = win32::EventFlag::Create(kFrameArrivedHandler);
    Check(holder.pool->add_FrameArrived(frameArrived.Get(), &holder.frameArrived.token));
    holder.frameArrived.flag = frameArrived;
    const auto closed = win32::EventFlag::Create(kClosedHandler);
    Check(item->add_Closed(closed.Get(), &holder.closed.token));
    holder.closed.flag = closed;

    Check(holder.session->StartCapture());
}

void RuvoCaptureWGC::SetCursorCaptureEnabled(Session& session, bool enabled) {
    if (std::exchange(session.cursorCapture, enabled) != enabled && session.active) {
        ApplyCursorCapture(session);
    }
}

void RuvoCaptureWGC::ApplyCursorCapture(const Session& session) const {
    if (IsCursorCaptureSupported()) {
        Check(Query<IGraphicsCaptureSession2>(session.holder.session.Get())
                  ->put_IsCursorCaptureEnabled(session.cursorCapture));
    }
}

bool RuvoCaptureWGC::IsCursorCaptureSupported() const {
    return m_runtime->IsPropertyPresent(kSessionClass, L"IsCursorCaptureEnabled");
}

bool RuvoCaptureWGC::GetFrame(uint8_t* data) {
    win32::PumpMessages();
    if (!m_current || !m_outputOrigin) {
        return false;
    }
    Session& session = *m_current;
    Holder& holder = session.holder;
    if (session.active && holder.closed.flag->Take()) {
        OnClosed(session);
    }
    if (session.active && holder.frameArrived.flag->Take()) {
        OnFrameArrived(session);
    }
    if (!holder.latest.HasPicture() || holder.frameAge >= kReadsPerFrame) {
        return false;
    }
    const win32::MappedTexture latest(holder.latest);
    if (!latest) {
        LOG_NOTICE(kTag, latest.HasSurface() ? "RuvoCaptureWGC::GetFrame IDXGISurface map error"
                                             : "RuvoCaptureWGC::GetFrame IDXGISurface error");
        return false;
    }
    latest.CopyTo(data, m_outputSize, holder.content, *m_outputOrigin);
    ++holder.frameAge;
    return true;
}

void RuvoCaptureWGC::OnFrameArrived(Session& session) {
    Holder& holder = session.holder;
    try {
        if (const SizeInt32 size = CopyNewestFrame(holder); size != holder.poolSize) {
            Check(holder.pool->Recreate(session.runtimeDevice.Get(), kPixelFormat, kPoolBuffers, size));
            holder.poolSize = size;
        }
    } catch (const ComError&) {
        // What is held is no longer how the target looks, or only a part of it.
        holder.latest.ForgetPicture();
    }
}

// Empties the pool, and gives the size that its buffers should have.
SizeInt32 RuvoCaptureWGC::CopyNewestFrame(Holder& holder) {
    ComPtr<IDirect3D11CaptureFrame> frame;
    for (INT32 taken = 0; taken < kPoolBuffers; ++taken) {
        ComPtr<IDirect3D11CaptureFrame> next;
        Check(holder.pool->TryGetNextFrame(&next));
        if (!next) {
            break;
        }
        frame = std::move(next);
    }
    if (!frame) {
        return holder.poolSize;
    }

    ComPtr<IDirect3DSurface> surface;
    Check(frame->get_Surface(&surface));
    const ComPtr<ID3D11Texture2D> texture = GetDXGIInterfaceFromObject(surface.Get());
    SizeInt32 content{};
    Check(frame->get_ContentSize(&content));
    if (holder.latest.CopyFrom(m_direct3D, texture.Get())) {
        holder.content = {content.width, content.height};
        holder.frameAge = 0;
    }
    return content;
}

ComPtr<ID3D11Texture2D> RuvoCaptureWGC::GetDXGIInterfaceFromObject(IUnknown* surface) {
    Check(surface ? S_OK : E_POINTER);
    ComPtr<ID3D11Texture2D> texture;
    Check(Query<IDirect3DDxgiInterfaceAccess>(surface)->GetInterface(IID_PPV_ARGS(&texture)));
    return texture;
}

void RuvoCaptureWGC::OnClosed(Session& session) {
    ResetSession(session);
    LOG_NOTICE(kTag, "RuvoCaptureWGC::OnClosed");
}

void RuvoCaptureWGC::ResetHolder() {
    LOG_NOTICE(kTag, "RuvoCaptureWGC::ResetHolder");
    EndEverySession();
    m_sessions.clear();
    m_current = nullptr;
}

void RuvoCaptureWGC::ResetSession(Session& session) {
    if (session.active || session.holder.item) {
        LOG_NOTICE(kTag, "RuvoCaptureWGC::ResetHolder");
    }
    EndSession(session);
    session.failures = 0;
    session.retry.Succeeded();
}

void RuvoCaptureWGC::EndEverySession() {
    for (auto& [key, session] : m_sessions) {
        EndSession(session);
    }
}

// A failure now and then is tried again on the next pass; a run of them waits for a back-off.
void RuvoCaptureWGC::EndFailedSession(Session& session) {
    EndSession(session);
    if (++session.failures > kMaxFailures) {
        session.retry.Failed(GetTickCount64());
    }
}

void RuvoCaptureWGC::EndSession(Session& session) {
    session.active = false;
    const Holder holder = std::exchange(session.holder, {});
    if (holder.frameArrived.flag) {
        holder.pool->remove_FrameArrived(holder.frameArrived.token);
    }
    if (holder.closed.flag) {
        holder.item->remove_Closed(holder.closed.token);
    }
    Close(holder.pool.Get());
    Close(holder.session.Get());
}
