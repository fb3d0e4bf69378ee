#include "capture/methods/capture_wgc.h"

#include <utility>

#include "capture/control/capture_log.h"
#include "capture/control/system_version.h"
#include "capture/control/utility.h"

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
    m_runtimeDevice.Reset();
    m_direct3D = {};
    m_apartment.reset();
    m_createDevice = nullptr;
    m_createRuntimeDevice = nullptr;
    m_d3d11 = {};
}

void RuvoCaptureWGC::LeaveThread() {
    EndSession();
    if (m_dispatcherQueue) {
        // Events that are still queued hold on to their sources.
        win32::PumpMessages();
        m_dispatcherQueue.Reset();
    }
}

bool RuvoCaptureWGC::IsSupported(const RuvoCaptureConfig& config) {
    const bool suitsTarget = config.captureType == RuvoCaptureType::Window ||
                             (config.captureType == RuvoCaptureType::Screen && config.excludedWindows.empty());
    if (config.systemVersion < kFirstSystemVersion || !suitsTarget || m_failures > kMaxFailures || !m_createDevice ||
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

void RuvoCaptureWGC::UpdateCaptureConfig(const RuvoCaptureConfig& config, bool cursorVisible) {
    m_outputSize = {config.width, config.height};
    const Target target{config.captureType, config.hMonitor, config.window.hwnd};
    // A session on a device that the driver has lost sends frames that cannot be read.
    if (const std::wstring deviceName = DeviceNameOf(config);
        !m_runtimeDevice || !m_direct3D.IsUsable() || deviceName != m_deviceName) {
        m_runtimeDevice.Reset();
        if (!CreateDuplication(deviceName) || !CreateRuntimeDevice()) {
            // A session that is left shows the target before this one.
            EndFailedSession();
            return;
        }
        ResetHolder();
    } else if (target != m_target) {
        ResetHolder();
    }
    m_target = target;

    try {
        SetCursorCaptureEnabled(cursorVisible);
    } catch (const ComError& error) {
        LogSessionError(error);
        EndFailedSession();
    }
    if (!m_active) {
        StartSession();
    }
}

bool RuvoCaptureWGC::CreateDuplication(const std::wstring& deviceName) {
    if (!m_createDevice) {
        return false;
    }
    m_deviceName.clear();
    if (const HRESULT result = m_direct3D.CreateIfMissing(m_createDevice); FAILED(result)) {
        LOG_ERROR(kTag, "RuvoCaptureWGC::CreateDuplication failed %d, result %ld", LastError(), result);
        return false;
    }
    m_deviceName = deviceName;
    return true;
}

bool RuvoCaptureWGC::CreateRuntimeDevice() {
    ComPtr<IDXGIDevice> dxgiDevice;
    if (const HRESULT result = m_direct3D.device.As(&dxgiDevice); FAILED(result)) {
        LOG_ERROR(kTag, "RuvoCaptureWGC::UpdateCaptureConfig get device failed %d, result %ld", LastError(), result);
        return false;
    }
    try {
        ComPtr<IInspectable> device;
        Check(m_createRuntimeDevice(dxgiDevice.Get(), device.GetAddressOf()));
        m_runtimeDevice = Query<win32::runtime::IDirect3DDevice>(device.Get());
        return true;
    } catch (const ComError& error) {
        LOG_ERROR(kTag, "RuvoCaptureWGC::UpdateCaptureConfigFailed to get WinRT device %d, result %ld", LastError(),
                  error.result);
        return false;
    }
}

void RuvoCaptureWGC::StartSession() {
    // The item and the pool raise their events through the queue of the thread that creates them.
    if (!m_dispatcherQueue) {
        m_dispatcherQueue = win32::CreateDispatcherQueueOnThisThread();
    }
    try {
        const ComPtr<IItem> item = CreateHeldItem();
        if (!item) {
            LOG_ERROR(kTag, "RuvoCaptureWGC::UpdateCaptureConfig create item failed");
            return;
        }
        CaptureItem(item);
        m_failures = 0;
        m_active = true;
    } catch (const ComError& error) {
        LogSessionError(error);
        EndFailedSession();
    }
    LOG_NOTICE(kTag, "RuvoCaptureWGC::UpdateCaptureConfig StartCapture");
}

ComPtr<IGraphicsCaptureItem> RuvoCaptureWGC::CreateHeldItem() const {
    LOG_NOTICE(kTag, "RuvoCaptureWGC::UpdateCaptureConfig get factory");
    const auto interop = m_runtime->GetActivationFactory<IGraphicsCaptureItemInterop>(kItemClass);
    LOG_NOTICE(kTag, "RuvoCaptureWGC::UpdateCaptureConfig get factory finsh");
    ComPtr<IItem> item = CreateCaptureItem(interop.Get(), m_target.window, m_target.monitor);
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

void RuvoCaptureWGC::CaptureItem(const ComPtr<IItem>& item) {
    m_holder.item = item;
    Check(item->get_Size(&m_holder.poolSize));
    const auto pools = m_runtime->GetActivationFactory<IDirect3D11CaptureFramePoolStatics>(kFramePoolClass);
    Check(pools->Create(m_runtimeDevice.Get(), kPixelFormat, kPoolBuffers, m_holder.poolSize, &m_holder.pool));
    Check(m_holder.pool->CreateCaptureSession(item.Get(), &m_holder.session));
    ApplyCursorCapture();

    const auto frameArrived = win32::EventFlag::Create(kFrameArrivedHandler);
    Check(m_holder.pool->add_FrameArrived(frameArrived.Get(), &m_holder.frameArrived.token));
    m_holder.frameArrived.flag = frameArrived;
    const auto closed = win32::EventFlag::Create(kClosedHandler);
    Check(item->add_Closed(closed.Get(), &m_holder.closed.token));
    m_holder.closed.flag = closed;

    Check(m_holder.session->StartCapture());
}

void RuvoCaptureWGC::SetCursorCaptureEnabled(bool enabled) {
    if (std::exchange(m_cursorCapture, enabled) != enabled && m_active) {
        ApplyCursorCapture();
    }
}

void RuvoCaptureWGC::ApplyCursorCapture() const {
    if (IsCursorCaptureSupported()) {
        Check(Query<IGraphicsCaptureSession2>(m_holder.session.Get())->put_IsCursorCaptureEnabled(m_cursorCapture));
    }
}

bool RuvoCaptureWGC::IsCursorCaptureSupported() const {
    return m_runtime->IsPropertyPresent(kSessionClass, L"IsCursorCaptureEnabled");
}

bool RuvoCaptureWGC::GetFrame(uint8_t* data) {
    win32::PumpMessages();
    if (m_active && m_holder.closed.flag->Take()) {
        OnClosed();
    }
    if (m_active && m_holder.frameArrived.flag->Take()) {
        OnFrameArrived();
    }
    if (!m_holder.latest.HasPicture() || m_holder.frameAge >= kReadsPerFrame) {
        return false;
    }
    const win32::MappedTexture latest(m_holder.latest);
    if (!latest) {
        LOG_NOTICE(kTag, latest.HasSurface() ? "RuvoCaptureWGC::GetFrame IDXGISurface map error"
                                             : "RuvoCaptureWGC::GetFrame IDXGISurface error");
        return false;
    }
    latest.CopyTo(data, m_outputSize, m_holder.content);
    ++m_holder.frameAge;
    return true;
}

void RuvoCaptureWGC::OnFrameArrived() {
    try {
        if (const SizeInt32 size = CopyNewestFrame(); size != m_holder.poolSize) {
            Check(m_holder.pool->Recreate(m_runtimeDevice.Get(), kPixelFormat, kPoolBuffers, size));
            m_holder.poolSize = size;
        }
    } catch (const ComError&) {
        // What is held is no longer how the target looks, or only a part of it.
        m_holder.latest.ForgetPicture();
    }
}

// Empties the pool, and gives the size that its buffers should have.
SizeInt32 RuvoCaptureWGC::CopyNewestFrame() {
    ComPtr<IDirect3D11CaptureFrame> frame;
    for (INT32 taken = 0; taken < kPoolBuffers; ++taken) {
        ComPtr<IDirect3D11CaptureFrame> next;
        Check(m_holder.pool->TryGetNextFrame(&next));
        if (!next) {
            break;
        }
        frame = std::move(next);
    }
    if (!frame) {
        return m_holder.poolSize;
    }

    ComPtr<IDirect3DSurface> surface;
    Check(frame->get_Surface(&surface));
    const ComPtr<ID3D11Texture2D> texture = GetDXGIInterfaceFromObject(surface.Get());
    SizeInt32 content{};
    Check(frame->get_ContentSize(&content));
    if (m_holder.latest.CopyFrom(m_direct3D, texture.Get())) {
        m_holder.content = {content.width, content.height};
        m_holder.frameAge = 0;
    }
    return content;
}

ComPtr<ID3D11Texture2D> RuvoCaptureWGC::GetDXGIInterfaceFromObject(IUnknown* surface) {
    Check(surface ? S_OK : E_POINTER);
    ComPtr<ID3D11Texture2D> texture;
    Check(Query<IDirect3DDxgiInterfaceAccess>(surface)->GetInterface(IID_PPV_ARGS(&texture)));
    return texture;
}

void RuvoCaptureWGC::OnClosed() {
    ResetHolder();
    LOG_NOTICE(kTag, "RuvoCaptureWGC::OnClosed");
}

void RuvoCaptureWGC::ResetHolder() {
    LOG_NOTICE(kTag, "RuvoCaptureWGC::ResetHolder");
    EndSession();
    m_failures = 0;
}

void RuvoCaptureWGC::EndFailedSession() {
    EndSession();
    ++m_failures;
}

void RuvoCaptureWGC::EndSession() {
    m_active = false;
    const Holder holder = std::exchange(m_holder, {});
    if (holder.frameArrived.flag) {
        holder.pool->remove_FrameArrived(holder.frameArrived.token);
    }
    if (holder.closed.flag) {
        holder.item->remove_Closed(holder.closed.token);
    }
    Close(holder.pool.Get());
    Close(holder.session.Get());
}
