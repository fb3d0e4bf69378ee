#pragma once

#include <cstdint>

#include "capture/win32/handles.h"

namespace win32 {

inline constexpr int kBytesPerPixel = 4;

// SRCCOPY's operation with other low bits. Every StretchBlt of the library uses it.
inline constexpr DWORD kStretchCopy = 0x00CC0024;

using UniqueBitmap = Unique<HBITMAP, DeleteObject>;
using UniquePen = Unique<HPEN, DeleteObject>;
using UniqueRegion = Unique<HRGN, DeleteObject>;
using UniqueMemoryDC = Unique<HDC, DeleteDC>;

struct WindowDCReleaser {
    HWND window = nullptr;
    void operator()(HDC dc) const {
        const KeepLastError keep;
        ReleaseDC(window, dc);
    }
};

// A window's device context, which remembers its window. Must be released on the thread that got it.
using WindowDC = std::unique_ptr<std::remove_pointer_t<HDC>, WindowDCReleaser>;

// The client area of the window, or with null the whole screen.
inline WindowDC ClientDC(HWND window) {
    return {GetDC(window), {window}};
}

inline WindowDC WholeWindowDC(HWND window) {
    return {GetWindowDC(window), {window}};
}

struct Deselector {
    HDC dc = nullptr;
    void operator()(HGDIOBJ previous) const {
        const KeepLastError keep;
        SelectObject(dc, previous);
    }
};

// Puts the previous object back. Declare it after the object and the device context, so that it goes first.
using Selection = std::unique_ptr<void, Deselector>;

[[nodiscard]] inline Selection Select(HDC dc, HGDIOBJ object) {
    return {SelectObject(dc, object), {dc}};
}

// Describes 32-bit pixels whose rows run from top to bottom.
BITMAPINFO TopDownBitmapInfo(int width, int height);

struct Dib {
    UniqueBitmap bitmap;  // null on failure
    uint8_t* bits = nullptr;
};

// A bitmap of such pixels, in the given section or else in memory of its own. GdiFlush before touching drawn bits.
Dib CreateTopDownDib(int width, int height, HANDLE section = nullptr);

// GetIconInfo, with the two bitmaps that it creates owned.
struct IconInfo {
    explicit IconInfo(HICON icon);

    bool isIcon = false;  // and not a cursor
    POINT hotSpot{};
    UniqueBitmap mask;   // null on failure
    UniqueBitmap color;  // null for a monochrome icon, whose mask is twice as high instead
};

void FillBlack(HDC dc, const RECT& rect);

// Writes top-down 32-bit pixels as a BMP file, for diagnosis. False for null arguments, a size of 0 x 0 or any failure.
bool SaveBmp(const char* path, const void* pixels, uint32_t width, uint32_t height);

}  // namespace win32
