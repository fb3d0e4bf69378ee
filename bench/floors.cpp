/*
 * Runs reference loops for screen capture, one frame for each call of Frame. The GDI path copies
 * the screen into a DIB section, stretches it into a second one when the sizes differ, and ends
 * with alpha or an I420 conversion. The duplication path takes a GPU texture through a staging
 * texture into the same conversion. Surfaces and buffers stay in the objects between frames, so
 * the first frame bears allocations that later ones of the same size avoid.
 */
#include "bench/floors.h"

#include <libyuv/convert_from_argb.h>

#include <cstring>
#include <string>

using Microsoft::WRL::ComPtr;

namespace bench {
namespace {

void ToI420(const uint8_t* pixels, int pitch, SIZE size, std::vector<uint8_t>& yuv) {
    const int width = size.cx;
    const int height = size.cy;
    // A full-size Y plane is followed by quarter-size U and V planes: 1280 x 720 gives 921,600 +
    // 230,400 + 230,400 = 1,382,400 bytes. The halved strides rely on an even width and height.
    yuv.resize(size_t{static_cast<size_t>(width)} * height * 3 / 2);
    uint8_t* const y = yuv.data();
    uint8_t* const u = y + width * height;
    uint8_t* const v = u + width * height / 4;
    libyuv::ARGBToI420(pixels, pitch, y, width, u, width / 2, v, width / 2, width, height);
}

std::wstring PrimaryMonitorName() {
    MONITORINFOEXW information{};
    information.cbSize = sizeof information;
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &information);
    return information.szDevice;
}

}  // namespace

void MakeOpaque(uint8_t* pixels, size_t bytes) {
    // In little-endian order this sets bytes 3 and 7 of each eight, the alphas of two BGRA pixels,
    // and leaves the colours alone.
    constexpr uint64_t kAlphas = 0xFF000000FF000000;
    for (size_t i = 0; i + sizeof(uint64_t) <= bytes; i += sizeof(uint64_t)) {
        uint64_t pair;
        std::memcpy(&pair, pixels + i, sizeof pair);
        pair |= kAlphas;
        std::memcpy(pixels + i, &pair, sizeof pair);
    }
}

DibSurface::DibSurface(SIZE size) : m_size(size) {
    BITMAPINFO information{};
    BITMAPINFOHEADER& header = information.bmiHeader;
    header.biSize = sizeof header;
    header.biWidth = size.cx;
    // A negative height puts the top row first in memory.
    header.biHeight = -size.cy;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    void* bits = nullptr;
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateDIBSection(m_dc, &information, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_bits = static_cast<uint8_t*>(bits);
    m_old = SelectObject(m_dc, m_bitmap);
}

DibSurface::~DibSurface() {
    // A bitmap cannot be deleted while it is selected into a DC, so the DC gets its first bitmap
    // back beforehand.
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
}

GdiFloor::GdiFloor(SIZE screen, SIZE output, uint32_t pixelFormat)
    : m_screen(GetDC(nullptr)), m_copy(screen), m_format(pixelFormat) {
    if (output.cx != screen.cx || output.cy != screen.cy) {
        m_scaled.emplace(output);
        SetStretchBltMode(m_scaled->dc(), HALFTONE);
    }
}

GdiFloor::~GdiFloor() {
    ReleaseDC(nullptr, m_screen);
}

bool GdiFloor::Frame() {
    const SIZE from = m_copy.size();
    if (!BitBlt(m_copy.dc(), 0, 0, from.cx, from.cy, m_screen, 0, 0, SRCCOPY)) {
        return false;
    }
    // GDI may hold calls back in a batch; flushing completes them before the pixels are read
    // through the bits pointer.
    GdiFlush();
    const DibSurface* result = &m_copy;
    if (m_scaled) {
        result = &*m_scaled;
        const SIZE to = result->size();
        if (!StretchBlt(result->dc(), 0, 0, to.cx, to.cy, m_copy.dc(), 0, 0, from.cx, from.cy, SRCCOPY)) {
            return false;
        }
        GdiFlush();
    }
    if (m_format == 1) {
        ToI420(result->bits(), result->size().cx * 4, result->size(), m_yuv);
    } else {
        MakeOpaque(result->bits(), result->bytes());
    }
    return true;
}

CursorCalls::CursorCalls() : m_patch({GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)}) {}

bool CursorCalls::Frame() {
    CURSORINFO cursor{};
    cursor.cbSize = sizeof cursor;
    // Zero width and height with DI_DEFAULTSIZE mean the system's icon size, which is also the
    // size of m_patch.
    return GetCursorInfo(&cursor) && cursor.hCursor &&
           DrawIconEx(m_patch.dc(), 0, 0, cursor.hCursor, 0, 0, 0, nullptr, DI_NORMAL | DI_COMPAT | DI_DEFAULTSIZE);
}

bool ConversionFloor::Frame() {
    ToI420(m_pixels.data(), m_size.cx * 4, m_size, m_yuv);
    return true;
}

DuplicationFloor::DuplicationFloor() {
    static constexpr D3D_FEATURE_LEVEL kLevel = D3D_FEATURE_LEVEL_11_0;
    // A failure at any step leaves m_duplication null, and Frame then returns false on every call.
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &kLevel, 1, D3D11_SDK_VERSION,
                                 &m_device, nullptr, &m_context))) {
        return;
    }
    ComPtr<IDXGIDevice> device;
    ComPtr<IDXGIAdapter> adapter;
    if (FAILED(m_device.As(&device)) || FAILED(device->GetParent(IID_PPV_ARGS(&adapter)))) {
        return;
    }
    const std::wstring primary = PrimaryMonitorName();
    ComPtr<IDXGIOutput> output;
    // The output is matched with the primary monitor by device name. Taking the address of the
    // ComPtr releases the output of the pass before.
    for (UINT index = 0; SUCCEEDED(adapter->EnumOutputs(index, &output)); ++index) {
        DXGI_OUTPUT_DESC description{};
        ComPtr<IDXGIOutput1> output1;
        if (SUCCEEDED(output->GetDesc(&description)) && primary == description.DeviceName &&
            SUCCEEDED(output.As(&output1))) {
            output1->DuplicateOutput(m_device.Get(), &m_duplication);
            return;
        }
    }
}

bool DuplicationFloor::Frame() {
    if (!m_duplication) {
        return false;
    }
    DXGI_OUTDUPL_FRAME_INFO information{};
    ComPtr<IDXGIResource> resource;
    // With a timeout of zero this returns at once, so a desktop without a new image ends the frame
    // here instead of being waited for.
    if (FAILED(m_duplication->AcquireNextFrame(0, &information, &resource))) {
        return false;
    }
    ComPtr<ID3D11Texture2D> texture;
    D3D11_TEXTURE2D_DESC description{};
    const bool copied = SUCCEEDED(resource.As(&texture));
    if (copied) {
        texture->GetDesc(&description);
        // Made from the first frame's description and kept. CopyResource needs equal sizes and
        // compatible formats, so later frames must match the first.
        if (!m_staging) {
            D3D11_TEXTURE2D_DESC staging = description;
            staging.Usage = D3D11_USAGE_STAGING;
            staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
            // A staging texture may not have bind flags, so those of the desktop image are
            // cleared.
            staging.BindFlags = 0;
            staging.MiscFlags = 0;
            staging.MipLevels = 1;
            staging.ArraySize = 1;
            staging.SampleDesc = {1, 0};
            m_device->CreateTexture2D(&staging, nullptr, &m_staging);
        }
        if (m_staging) {
            m_context->CopyResource(m_staging.Get(), texture.Get());
        }
    }
    // References to the desktop image go before the frame is handed back; from here on only the
    // staging copy is read.
    texture.Reset();
    resource.Reset();
    m_duplication->ReleaseFrame();

    ComPtr<IDXGISurface> surface;
    DXGI_MAPPED_RECT rows{};
    if (!copied || !m_staging || FAILED(m_staging.As(&surface)) || FAILED(surface->Map(&rows, DXGI_MAP_READ))) {
        return false;
    }
    const SIZE size{static_cast<LONG>(description.Width), static_cast<LONG>(description.Height)};
    // Mapped rows may be padded, so the pitch comes from the mapping and not from the width.
    ToI420(rows.pBits, rows.Pitch, size, m_yuv);
    surface->Unmap();
    return true;
}

}  // namespace bench
