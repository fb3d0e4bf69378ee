#include "tests/support/stand_ins/direct3d/device.h"

#include <algorithm>
#include <utility>

namespace stand_in {
namespace {

constexpr uint32_t kOpaque = 0xFF000000;
constexpr uint32_t kMagenta = 0xFFFF00FF;

int g_deviceGeneration = 0;  // devices of an earlier one are removed

class Context : public Object {
public:
    explicit Context(Device* device) : m_device(device) {
        static const Interface kContext("ID3D11DeviceContext", __uuidof(ID3D11DeviceContext),
                                        {At<&Context::CopyResource>(47)});
        Expose(kContext);
    }

private:
    void CopyResource(void* destination, void* source) {
        Texture* const to = From<Texture>(destination);
        Texture* const from = From<Texture>(source);
        if (to && from) {
            to->CopyFrom(*from, m_device.Get());
        } else {
            Misuse("CopyResource of something that is no texture");
        }
    }

    const ComPtr<Device> m_device;
};

}  // namespace

Picture::Picture(SIZE size, SIZE content, const test::Quarters& colors)
    : size(size), pixels(static_cast<size_t>(size.cx) * size.cy, kMagenta) {
    for (LONG y = 0; y < std::min(size.cy, content.cy); ++y) {
        const auto row = pixels.begin() + y * size.cx;
        const size_t left = y < content.cy / 2 ? 0 : 2;
        std::fill_n(row, std::min(size.cx, content.cx), kOpaque | colors[left + 1]);
        std::fill_n(row, std::min(size.cx, content.cx / 2), kOpaque | colors[left]);
    }
}

Device::Device() : m_generation(g_deviceGeneration) {
    static const Interface kDevice("ID3D11Device", __uuidof(ID3D11Device),
                                   {At<&Device::CreateTexture2D>(5), At<&Device::GetDeviceRemovedReason>(39)});
    static const Interface kDxgiDevice("IDXGIDevice", __uuidof(IDXGIDevice), {At<&Device::GetParent>(6)});
    Expose(kDevice);
    Expose(kDxgiDevice);
    ++Control().devicesCreated;
}

bool Device::IsRemoved() const {
    return m_generation != g_deviceGeneration;
}

HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* description, const void*, void** texture) {
    if (description->Usage != D3D11_USAGE_STAGING || description->CPUAccessFlags != D3D11_CPU_ACCESS_READ ||
        description->BindFlags != 0 || description->MiscFlags != 0 || description->MipLevels != 1 ||
        description->ArraySize != 1 || description->SampleDesc.Count != 1) {
        return Misuse("CreateTexture2D of anything but a plain staging texture for reading");
    }
    if (Fails("CreateTexture2D")) {
        return E_OUTOFMEMORY;
    }
    ++Control().texturesCreated;
    return Make<Texture>(this, *description)->Give(texture);
}

HRESULT Device::GetParent(const IID& iid, void** parent) {
    return Fails("GetParent") ? E_FAIL : GiveAdapter(iid, parent);
}

Texture::Texture(Device* device, std::shared_ptr<const Picture> picture)
    : m_device(device), m_picture(std::move(picture)) {
    m_description.Width = m_picture->size.cx;
    m_description.Height = m_picture->size.cy;
    m_description.MipLevels = m_description.ArraySize = m_description.SampleDesc.Count = 1;
    m_description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    m_description.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    m_description.MiscFlags = D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX;
    ExposeInterfaces();
}

Texture::Texture(Device* device, const D3D11_TEXTURE2D_DESC& description)
    : m_device(device), m_description(description), m_pitch(PitchFor(description.Width)) {
    // Rows narrower than the texture overlap, and the last one still reaches the texture's width.
    if (description.Height > 0) {
        m_rows.assign(m_pitch * (description.Height - 1) + std::max<size_t>(m_pitch, description.Width), kMagenta);
    }
    ExposeInterfaces();
}

size_t Texture::PitchFor(UINT width) {
    const auto bytes =
        static_cast<size_t>(std::max<int>(1, static_cast<int>(width) + Control().rowPadding)) * sizeof(uint32_t);
    const auto alignment = static_cast<size_t>(std::max(1, Control().rowAlignment.load()));
    return (bytes + alignment - 1) / alignment * alignment / sizeof(uint32_t);
}

Texture::~Texture() {
    if (m_mapped) {
        Misuse("a texture released while it is mapped");
    }
}

void Texture::ExposeInterfaces() {
    static const Interface kTexture("ID3D11Texture2D", __uuidof(ID3D11Texture2D), {At<&Texture::GetDesc>(10)});
    static const Interface kResource("IDXGIResource", __uuidof(IDXGIResource), {});
    static const Interface kSurface("IDXGISurface", __uuidof(IDXGISurface),
                                    {At<&Texture::Map>(9), At<&Texture::Unmap>(10)});
    Expose(kTexture);
    Expose(kResource);
    Expose(kSurface);
}

void Texture::CopyFrom(const Texture& source, const Device* device) {
    const D3D11_TEXTURE2D_DESC& from = source.m_description;
    if (!source.m_picture) {
        Misuse("CopyResource from a frame that has been given back");
    } else if (m_device.Get() != device || source.m_device.Get() != device) {
        Misuse("CopyResource between devices");
    } else if (from.Width != m_description.Width || from.Height != m_description.Height ||
               from.Format != m_description.Format) {
        Misuse("CopyResource between textures of different sizes or formats");
    } else if (m_mapped || m_rows.empty()) {
        Misuse("CopyResource into a texture that is mapped or not the caller's");
    } else {
        ++Control().copies;
        for (size_t y = 0; y < from.Height; ++y) {
            std::copy_n(&source.m_picture->pixels[y * from.Width], std::min<size_t>(from.Width, m_pitch),
                        &m_rows[y * m_pitch]);
        }
    }
}

HRESULT Texture::Map(DXGI_MAPPED_RECT* rows, UINT flags) {
    if (m_mapped || m_rows.empty() || flags != DXGI_MAP_READ) {
        return Misuse("Map of a texture that is mapped already, or cannot be read");
    }
    if (m_device->IsRemoved() || Fails("Map")) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    ++Control().maps;
    m_mapped = true;
    *rows = {static_cast<INT>(m_pitch * sizeof m_rows[0]), reinterpret_cast<BYTE*>(m_rows.data())};
    return S_OK;
}

HRESULT Texture::Unmap() {
    return std::exchange(m_mapped, false) ? S_OK : Misuse("Unmap of a texture that is not mapped");
}

}  // namespace stand_in

using namespace stand_in;

// Exported as D3D11CreateDevice, a name that the system's header has declared without the export.
extern "C" HRESULT WINAPI CreateStandInDevice(void* adapter, D3D_DRIVER_TYPE driver, HMODULE software, UINT,
                                              const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT version,
                                              void** device, D3D_FEATURE_LEVEL* level, void** context) {
    const auto lock = Lock();
    *device = *context = nullptr;
    if (adapter || driver != D3D_DRIVER_TYPE_HARDWARE || software || (levelCount && !levels) ||
        version != D3D11_SDK_VERSION) {
        return Misuse("D3D11CreateDevice for anything but the default hardware adapter");
    }
    if (Fails("D3D11CreateDevice")) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    if (level) {
        *level = levelCount ? levels[0] : D3D_FEATURE_LEVEL_11_0;
    }
    const auto made = Make<Device>();
    made->Give(device);
    return Make<Context>(made.Get())->Give(context);
}

void RemoveDirect3DDevices() {
    const auto lock = Lock();
    ++g_deviceGeneration;
}
