#pragma once

#include <string>
#include <vector>

#include "capture/win32/handles.h"
#include "thumbnail/image.h"

// Turns the icons of a program file into pixels. Without state, for any thread.
class RuvoIconHelper {
public:
    struct IconEntry {
        win32::UniqueIcon icon;
        int32_t width = 0;  // of the colour bitmap, so 0 for a monochrome icon
        int32_t height = 0;
    };

    // Empty for a window of this process, and on failure.
    static std::wstring GetProcessImagePath(HWND window);

    // Replaces the entries with all the file's icons in one of the system's two sizes, and returns their number.
    static size_t ExtractIcons(const std::wstring& path, std::vector<IconEntry>& entries, bool large);
    static IconEntry GetIconEntry(win32::UniqueIcon icon);
    static void DestroyIcons(std::vector<IconEntry>& entries) { entries.clear(); }

    // An icon without alpha gets it from its mask. Returns the number of bytes: 0 for a cursor, for a monochrome icon
    // and on failure.
    static int32_t ExtractBmpBits(HICON icon, UniqueImage& image);
    // Takes back an image that was released; null is allowed.
    static void FreeBmpBits(ThumbnailImage* image) { const UniqueImage owned(image); }
};
