#include "capture/win32/gdi.h"

namespace win32 {

BITMAPINFO TopDownBitmapInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 8 * kBytesPerPixel;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

Dib CreateTopDownDib(int width, int height, HANDLE section) {
    const BITMAPINFO info = TopDownBitmapInfo(width, height);
    void* bits = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, section, 0));
    return {std::move(bitmap), static_cast<uint8_t*>(bits)};
}

IconInfo::IconInfo(HICON icon) {
    ICONINFO info{};
    if (GetIconInfo(icon, &info)) {
        isIcon = info.fIcon;
        hotSpot = {static_cast<LONG>(info.xHotspot), static_cast<LONG>(info.yHotspot)};
        mask.reset(info.hbmMask);
        color.reset(info.hbmColor);
    }
}

void FillBlack(HDC dc, const RECT& rect) {
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

bool SaveBmp(const char* path, const void* pixels, uint32_t width, uint32_t height) {
    constexpr WORD kSignature = 'B' | 'M' << 8;
    constexpr DWORD kHeadersSize = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    const uint64_t area = uint64_t{width} * height;
    if (!path || !pixels || (width == 0 && height == 0) || width > MAXLONG || height > MAXLONG ||
        area > (MAXDWORD - kHeadersSize) / kBytesPerPixel) {
        return false;
    }
    const HANDLE opened = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    const UniqueHandle file(opened);
    const auto write = [&](const void* bytes, DWORD size) {
        DWORD written = 0;
        return WriteFile(file.get(), bytes, size, &written, nullptr) && written == size;
    };

    const auto pixelsSize = static_cast<DWORD>(area * kBytesPerPixel);
    const BITMAPFILEHEADER fileHeader{kSignature, kHeadersSize + pixelsSize, 0, 0, kHeadersSize};
    const BITMAPINFOHEADER header = TopDownBitmapInfo(static_cast<int>(width), static_cast<int>(height)).bmiHeader;
    return write(&fileHeader, sizeof fileHeader) && write(&header, sizeof header) && write(pixels, pixelsSize);
}

}  // namespace win32
