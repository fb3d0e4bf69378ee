#pragma once

#include <windows.h>

#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <cstdint>
#include <optional>
#include <vector>

// The floors: bare loops that make only the platform calls that a capture of the same source cannot do without, then
// the one pass that every frame needs (alpha for BGRA, one libyuv call for I420). Each belongs to the thread that made
// it, which must not be a process's main thread: under Wine that one copies the screen many times slower.
namespace bench {

// A 32-bit top-down DIB section selected into a memory DC.
class DibSurface {
public:
    explicit DibSurface(SIZE size);
    DibSurface(const DibSurface&) = delete;
    DibSurface& operator=(const DibSurface&) = delete;
    ~DibSurface();

    HDC dc() const { return m_dc; }
    uint8_t* bits() const { return m_bits; }
    SIZE size() const { return m_size; }
    size_t bytes() const { return size_t{4} * m_size.cx * m_size.cy; }

private:
    SIZE m_size;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    uint8_t* m_bits = nullptr;
};

// The primary screen by BitBlt, then StretchBlt with HALFTONE when the output is smaller.
class GdiFloor {
public:
    GdiFloor(SIZE screen, SIZE output, uint32_t pixelFormat);
    GdiFloor(const GdiFloor&) = delete;
    GdiFloor& operator=(const GdiFloor&) = delete;
    ~GdiFloor();

    bool Frame();

private:
    HDC m_screen;
    DibSurface m_copy;
    std::optional<DibSurface> m_scaled;  // when the output is smaller
    uint32_t m_format;
    std::vector<uint8_t> m_yuv;
};

// The primary output by desktop duplication: acquire, copy into a staging texture kept between frames, release, map
// and convert to I420 straight from the mapped rows.
class DuplicationFloor {
public:
    DuplicationFloor();
    // False when there was no new image, or a call failed.
    bool Frame();

private:
    Microsoft::WRL::ComPtr<ID3D11Device> m_device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> m_context;
    Microsoft::WRL::ComPtr<IDXGIOutputDuplication> m_duplication;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> m_staging;
    std::vector<uint8_t> m_yuv;
};

// What showing the cursor costs on every frame at the least: asking the system for it, and drawing it with GDI on a
// bitmap of its own size. Not a floor of any figure, but the part of one that the floors leave out.
class CursorCalls {
public:
    CursorCalls();
    bool Frame();

private:
    DibSurface m_patch;
};

// One conversion of a BGRA frame to I420, the least that a frame with new pixels costs beyond its copy.
class ConversionFloor {
public:
    explicit ConversionFloor(SIZE size) : m_size(size), m_pixels(size_t{4} * size.cx * size.cy, 0x80) {}
    bool Frame();

private:
    SIZE m_size;
    std::vector<uint8_t> m_pixels;
    std::vector<uint8_t> m_yuv;
};

// Sets alpha by 64-bit words, two pixels at a time.
void MakeOpaque(uint8_t* pixels, size_t bytes);

}  // namespace bench
