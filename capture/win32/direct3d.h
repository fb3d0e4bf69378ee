#pragma once

#include <d3d11.h>

#include <cstdint>

#include "capture/win32/com.h"

// Getting a picture out of the graphics card. Each object is for one thread at a time.
namespace win32 {

// A hardware device on the default adapter, with its immediate context.
struct Direct3DDevice {
    // Keeps the device that there is, unless the driver has since been reset or removed.
    HRESULT CreateIfMissing(PFN_D3D11_CREATE_DEVICE createDevice);
    // False also once the driver has been reset or removed, which no object of the device survives.
    bool IsUsable() const { return device && context && SUCCEEDED(device->GetDeviceRemovedReason()); }

    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
};

// A copy of a texture that the processor can read. Its memory is kept from picture to picture.
class StagingTexture {
public:
    // On failure there is no picture.
    bool CopyFrom(const Direct3DDevice& direct3D, ID3D11Texture2D* source);
    bool HasPicture() const { return m_hasPicture; }
    void ForgetPicture() { m_hasPicture = false; }

    ID3D11Texture2D* get() const { return m_texture.Get(); }
    SIZE size() const { return m_size; }

private:
    ComPtr<ID3D11Texture2D> m_texture;
    SIZE m_size{};
    bool m_hasPicture = false;
};

// The 32-bit pixels of a staging texture, readable as long as this lives. False when they could not be mapped.
class MappedTexture {
public:
    explicit MappedTexture(const StagingTexture& texture);
    MappedTexture(const MappedTexture&) = delete;
    MappedTexture& operator=(const MappedTexture&) = delete;
    ~MappedTexture();

    explicit operator bool() const { return m_mapped; }
    // Whether it got as far as the surface that is to be mapped.
    bool HasSurface() const { return m_surface != nullptr; }
    LONG PitchInPixels() const;
    const uint8_t* Rows() const { return static_cast<const uint8_t*>(m_rows.pBits); }
    int Pitch() const { return m_rows.Pitch; }
    // Whether its rows can be read as a picture of this size, with the texture's pixels and nothing else.
    bool HasSize(SIZE size) const;

    // Writes every pixel of a frame without padding, whose top-left corner lies at `origin` of the texture. The
    // picture is the top-left `content` of the texture; what of the frame it does not cover becomes opaque black.
    void CopyTo(uint8_t* frame, SIZE frameSize, SIZE content, POINT origin = {}) const;

private:
    const SIZE m_size;
    ComPtr<IDXGISurface> m_surface;
    DXGI_MAPPED_RECT m_rows{};
    bool m_mapped = false;
};

}  // namespace win32
