#include "capture/win32/direct3d.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "capture/win32/gdi.h"

namespace win32 {
namespace {

using Pixel = uint32_t;
constexpr Pixel kOpaqueBlack = 0xFF000000;

D3D11_TEXTURE2D_DESC StagingDescription(ID3D11Texture2D* source) {
    D3D11_TEXTURE2D_DESC description{};
    source->GetDesc(&description);
    description.Usage = D3D11_USAGE_STAGING;
    description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    description.BindFlags = 0;
    description.MiscFlags = 0;
    description.MipLevels = 1;
    description.ArraySize = 1;
    description.SampleDesc = {1, 0};
    return description;
}

}  // namespace

HRESULT Direct3DDevice::CreateIfMissing(PFN_D3D11_CREATE_DEVICE createDevice) {
    static constexpr D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                    D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_1};
    if (IsUsable()) {
        return S_OK;
    }
    return createDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, kLevels, UINT{std::size(kLevels)},
                        D3D11_SDK_VERSION, &device, nullptr, &context);
}

bool StagingTexture::CopyFrom(const Direct3DDevice& direct3D, ID3D11Texture2D* source) {
    const D3D11_TEXTURE2D_DESC description = StagingDescription(source);
    const SIZE size{static_cast<LONG>(description.Width), static_cast<LONG>(description.Height)};
    if (!m_texture || size.cx != m_size.cx || size.cy != m_size.cy) {
        *this = {};
        if (FAILED(direct3D.device->CreateTexture2D(&description, nullptr, &m_texture))) {
            return false;
        }
        m_size = size;
    }
    direct3D.context->CopyResource(m_texture.Get(), source);
    m_hasPicture = true;
    return true;
}

MappedTexture::MappedTexture(const StagingTexture& texture) : m_size(texture.size()) {
    m_mapped = SUCCEEDED(texture.get()->QueryInterface(IID_PPV_ARGS(&m_surface))) &&
               SUCCEEDED(m_surface->Map(&m_rows, DXGI_MAP_READ));
}

MappedTexture::~MappedTexture() {
    if (m_mapped) {
        m_surface->Unmap();
    }
}

LONG MappedTexture::PitchInPixels() const {
    return m_rows.Pitch / kBytesPerPixel;
}

bool MappedTexture::HasSize(SIZE size) const {
    return size.cx == m_size.cx && size.cy == m_size.cy && PitchInPixels() >= size.cx;
}

void MappedTexture::CopyTo(uint8_t* frame, SIZE frameSize, SIZE content, POINT origin) const {
    // The part of the frame that the picture covers, in the frame's pixels.
    const auto covered = [](LONG frameLength, LONG offset, LONG pictureLength) {
        return std::pair(std::clamp<LONG>(-offset, 0, frameLength),
                         std::clamp<LONG>(pictureLength - offset, 0, frameLength));
    };
    const auto [left, right] = covered(frameSize.cx, origin.x, std::min({content.cx, m_size.cx, PitchInPixels()}));
    const auto [top, bottom] = covered(frameSize.cy, origin.y, std::min(content.cy, m_size.cy));
    const auto* const from = reinterpret_cast<const Pixel*>(m_rows.pBits);
    auto* to = reinterpret_cast<Pixel*>(frame);
    for (LONG row = 0; row < frameSize.cy; ++row) {
        Pixel* const end = to + frameSize.cx;
        if (row >= top && row < bottom && left < right) {
            const Pixel* const source = from + ptrdiff_t{row + origin.y} * PitchInPixels() + origin.x;
            to = std::fill_n(to, left, kOpaqueBlack);
            to = std::copy(source + left, source + right, to);
        }
        std::fill(to, end, kOpaqueBlack);
        to = end;
    }
}

}  // namespace win32
