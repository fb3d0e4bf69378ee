#pragma once

#include <d3d11.h>

#include <memory>
#include <vector>

#include "tests/support/stand_ins/direct3d/object.h"

namespace stand_in {

// Opaque BGRA pixels without padding.
struct Picture {
    // The quarters fill `content`, from the top-left corner; where that does not reach it is magenta.
    Picture(SIZE size, SIZE content, const test::Quarters& colors);

    SIZE size;
    std::vector<uint32_t> pixels;
};

class Device : public Object {
public:
    Device();

    bool IsRemoved() const;

private:
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* description, const void* contents, void** texture);
    HRESULT GetDeviceRemovedReason() { return IsRemoved() ? DXGI_ERROR_DEVICE_REMOVED : S_OK; }
    HRESULT GetParent(const IID& iid, void** parent);

    const int m_generation;
};

// Either a picture in the graphics card, lent to the caller for a while, or a staging texture of the caller's own.
class Texture : public Object {
public:
    Texture(Device* device, std::shared_ptr<const Picture> picture);
    Texture(Device* device, const D3D11_TEXTURE2D_DESC& description);
    ~Texture() override;

    // The picture goes back to its owner, whoever still holds the texture.
    void EndLoan() { m_picture = nullptr; }
    void CopyFrom(const Texture& source, const Device* device);

private:
    static size_t PitchFor(UINT width);  // in pixels
    void ExposeInterfaces();
    void GetDesc(D3D11_TEXTURE2D_DESC* description) { *description = m_description; }
    HRESULT Map(DXGI_MAPPED_RECT* rows, UINT flags);
    HRESULT Unmap();

    const ComPtr<Device> m_device;
    D3D11_TEXTURE2D_DESC m_description{};
    std::shared_ptr<const Picture> m_picture;
    size_t m_pitch = 0;  // in pixels
    std::vector<uint32_t> m_rows;
    bool m_mapped = false;
};

// duplication.cpp
HRESULT GiveAdapter(const IID& iid, void** adapter);

// graphics_capture.cpp
void ForgetCapturedColors();

}  // namespace stand_in
