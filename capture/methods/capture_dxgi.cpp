#include "capture/methods/capture_dxgi.h"

#include <cstring>
#include <utility>

#include "capture/control/capture_log.h"
#include "capture/control/system_version.h"
#include "capture/control/utility.h"

using win32::ComPtr;

namespace {

constexpr char kTag[] = "RuvoCaptureManager";

constexpr UINT kNoWait = 0;

bool HasNonBlackPixelInRows(const uint8_t* rows, int pitch, SIZE size) {
    for (LONG row = 0; row < size.cy; ++row, rows += pitch) {
        if (Utility::HasNonBlackPixel(rows, size_t{win32::kBytesPerPixel} * size.cx)) {
            return true;
        }
    }
    return false;
}

bool IsRotated(const DXGI_OUTPUT_DESC& output) {
    return output.Rotation != DXGI_MODE_ROTATION_IDENTITY && output.Rotation != DXGI_MODE_ROTATION_UNSPECIFIED;
}

}  // namespace

bool RuvoCaptureDXGI::CanUse(const RuvoCaptureConfig& config) {
    return config.systemVersion >= WIN81 && config.captureType == RuvoCaptureType::Screen &&
           config.excludedWindows.empty();
}

bool RuvoCaptureDXGI::LoadD3D11() {
    if (!m_d3d11) {
        m_d3d11 = win32::Module(L"D3D11.dll");
    }
    return m_d3d11.Find("D3D11CreateDevice", m_createDevice);
}

void RuvoCaptureDXGI::FreeD3D11() {
    ReleaseDuplication();
    m_createDevice = nullptr;
    m_d3d11 = {};
}

bool RuvoCaptureDXGI::GetFrame(uint8_t* data, const RuvoCaptureConfig& config, bool holdsLastImage, bool& newFrame,
                               const PictureReader& read) {
    newFrame = true;
    if (m_outputName != config.strDCDevice) {
        TryToDuplicate(config.strDCDevice);
    }
    if (!m_duplication) {
        return false;
    }

    const HRESULT result = AcquireImage();
    const bool unchanged = result == DXGI_ERROR_WAIT_TIMEOUT && !config.bConfigChanged;
    if (FAILED(result) && !unchanged) {
        if (std::exchange(m_lastAcquisitionSucceeded, false)) {
            LOG_ERROR(kTag, "%s, dxgiOutputDuplication AcquireNextFrame error: 0x%08X", __func__,
                      static_cast<unsigned>(result));
        }
        ReleaseDuplication();
        TryToDuplicate(config.strDCDevice);
        return false;
    }
    m_lastAcquisitionSucceeded = true;

    if (!m_image.HasPicture()) {
        return false;
    }
    newFrame = !unchanged || !holdsLastImage;
    if (newFrame && !ReadImage(data, {config.width, config.height}, read)) {
        m_image.ForgetPicture();
        return false;
    }
    return true;
}

HRESULT RuvoCaptureDXGI::AcquireImage() {
    DXGI_OUTDUPL_FRAME_INFO information{};
    ComPtr<IDXGIResource> resource;
    const HRESULT result = m_duplication->AcquireNextFrame(kNoWait, &information, &resource);
    if (FAILED(result)) {
        return result;
    }
    // A frame may tell only of the pointer, or come before the first image of a new duplication. Its texture is then
    // no picture of the desktop.
    const bool hasImage = information.LastPresentTime.QuadPart != 0;
    if (hasImage) {
        m_image.ForgetPicture();
        if (ComPtr<ID3D11Texture2D> texture; resource && SUCCEEDED(resource.As(&texture))) {
            m_image.CopyFrom(m_direct3D, texture.Get());
        }
    }
    // Should this fail, so does the next acquisition.
    m_duplication->ReleaseFrame();
    return hasImage ? result : DXGI_ERROR_WAIT_TIMEOUT;
}

bool RuvoCaptureDXGI::ReadImage(uint8_t* data, SIZE size, const PictureReader& read) const {
    const win32::MappedTexture image(m_image);
    if (!image) {
        return false;
    }
    // Drivers pad the rows of a staging texture to their own alignment, by any amount. Rows shorter than the frame are
    // those of another display mode.
    if (image.PitchInPixels() < size.cx) {
        LOG_WARNING(kTag, "%s, Inconsistent data size", "GetFrame");
        return false;
    }
    if (read && image.HasSize(size)) {
        return HasNonBlackPixelInRows(image.Rows(), image.Pitch(), size) && read(image.Rows(), image.Pitch());
    }
    image.CopyTo(data, size, m_image.size());
    return Utility::HasNonBlackPixel(data, size_t{win32::kBytesPerPixel} * size.cx * size.cy);
}

bool RuvoCaptureDXGI::CreateDuplication(const std::wstring& deviceName) {
    m_outputName.clear();
    m_image = {};
    m_output.Reset();
    m_duplication.Reset();
    if (!m_createDevice || FAILED(m_direct3D.CreateIfMissing(m_createDevice))) {
        return false;
    }
    m_output = FindUprightOutput(deviceName);
    ComPtr<IDXGIOutput1> output;
    if (!m_output || FAILED(m_output.As(&output)) ||
        FAILED(output->DuplicateOutput(m_direct3D.device.Get(), &m_duplication))) {
        return false;
    }
    m_outputName = deviceName;
    return true;
}

// An output may refuse for a while: while the secure desktop shows, or while other programs hold every duplication that
// the system allows. Asking on every tick would not end that sooner.
bool RuvoCaptureDXGI::TryToDuplicate(const std::wstring& deviceName) {
    const uint64_t now = GetTickCount64();
    if (deviceName == m_refusedOutput && m_refusals.IsWaiting(now)) {
        return false;
    }
    if (CreateDuplication(deviceName)) {
        m_refusals.Succeeded();
        return true;
    }
    if (deviceName != m_refusedOutput) {
        m_refusedOutput = deviceName;
        m_refusals = {};
    }
    m_refusals.Failed(now);
    return false;
}

// Duplication gives a rotated monitor in the panel's own orientation, so that one is left to the next method.
ComPtr<IDXGIOutput> RuvoCaptureDXGI::FindUprightOutput(const std::wstring& deviceName) {
    ComPtr<IDXGIDevice> device;
    ComPtr<IDXGIAdapter> adapter;
    if (FAILED(m_direct3D.device.As(&device)) || FAILED(device->GetParent(IID_PPV_ARGS(&adapter)))) {
        return nullptr;
    }
    ComPtr<IDXGIOutput> output;
    HRESULT result;
    bool allDescribed = true;
    for (UINT index = 0; SUCCEEDED(result = adapter->EnumOutputs(index, &output)); ++index) {
        DXGI_OUTPUT_DESC description{};
        if (FAILED(output->GetDesc(&description))) {
            allDescribed = false;
        } else if (deviceName == description.DeviceName) {
            return IsRotated(description) ? nullptr : output;
        }
    }
    // The monitor is on another adapter, and searching again on every tick would not change that.
    if (result == DXGI_ERROR_NOT_FOUND && allDescribed) {
        m_outputName = deviceName;
    }
    return nullptr;
}

void RuvoCaptureDXGI::ReleaseDuplication() {
    m_outputName.clear();
    m_image = {};
    m_output.Reset();
    m_duplication.Reset();
    m_direct3D = {};
}

void RuvoCaptureDXGI::StretchFrame(uint8_t* destination, SIZE destinationSize, const uint8_t* source, SIZE sourceSize) {
    DibHolder& to = m_stretchDestination;
    DibHolder& from = m_stretchSource;
    to.Create(destinationSize);
    from.Create(sourceSize);
    if (!to.bits() || !from.bits()) {
        return;
    }
    std::memcpy(from.bits(), source, from.bytes());
    SetStretchBltMode(to.dc(), HALFTONE);
    StretchBlt(to.dc(), 0, 0, destinationSize.cx, destinationSize.cy, from.dc(), 0, 0, sourceSize.cx, sourceSize.cy,
               win32::kStretchCopy);
    GdiFlush();
    std::memcpy(destination, to.bits(), to.bytes());
}

bool RuvoCaptureDXGI::SwitchToInputDesktop() {
    const win32::UniqueDesktop desktop(OpenInputDesktop(0, FALSE, GENERIC_ALL));
    return desktop && SetThreadDesktop(desktop.get());
}

void RuvoCaptureDXGI::DibHolder::Create(SIZE size) {
    if (size.cx == m_size.cx && size.cy == m_size.cy) {
        return;
    }
    Release();
    m_dc.reset(CreateCompatibleDC(nullptr));
    if (m_dc && size.cx > 0 && size.cy > 0) {
        m_dib = win32::CreateTopDownDib(size.cx, size.cy);
    }
    if (m_dib.bitmap) {
        m_selection = win32::Select(m_dc.get(), m_dib.bitmap.get());
        m_size = size;
    }
}

void RuvoCaptureDXGI::DibHolder::Release() {
    m_size = {};
    m_selection.reset();
    m_dib = {};
    m_dc.reset();
}
