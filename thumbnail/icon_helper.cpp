#include "thumbnail/icon_helper.h"

#include <shellapi.h>

#include <algorithm>

#include "capture/control/utility.h"
#include "capture/win32/gdi.h"

namespace {

constexpr uint32_t kAlpha = 0xFF000000;

SIZE ColorSize(const win32::IconInfo& info) {
    BITMAP bitmap{};
    GetObjectW(info.color.get(), sizeof bitmap, &bitmap);
    return {bitmap.bmWidth, bitmap.bmHeight};
}

// What DrawIconEx makes of transparent black; empty on failure.
std::vector<uint32_t> Render(HICON icon, SIZE size, UINT flags) {
    const win32::Dib dib = win32::CreateTopDownDib(size.cx, size.cy);
    const win32::UniqueMemoryDC dc(CreateCompatibleDC(nullptr));
    if (!dib.bitmap || !dc) {
        return {};
    }
    const std::span pixels(reinterpret_cast<uint32_t*>(dib.bits), static_cast<size_t>(size.cx) * size.cy);
    std::ranges::fill(pixels, 0);
    const win32::Selection selection = win32::Select(dc.get(), dib.bitmap.get());
    if (!DrawIconEx(dc.get(), 0, 0, icon, size.cx, size.cy, 0, nullptr, flags)) {
        return {};
    }
    GdiFlush();
    return {pixels.begin(), pixels.end()};
}

}  // namespace

std::wstring RuvoIconHelper::GetProcessImagePath(HWND window) {
    return Utility::IsWindowOfCurrentProcess(window) ? std::wstring() : Utility::GetWindowProcessPath(window);
}

size_t RuvoIconHelper::ExtractIcons(const std::wstring& path, std::vector<IconEntry>& entries, bool large) {
    constexpr int kCountOnly = -1;
    entries.clear();
    const UINT count = path.empty() ? 0 : ExtractIconExW(path.c_str(), kCountOnly, nullptr, nullptr, 0);
    // UINT_MAX says that the file could not be read.
    if (count == 0 || count == UINT_MAX) {
        return 0;
    }
    std::vector<HICON> icons(count);
    ExtractIconExW(path.c_str(), 0, large ? icons.data() : nullptr, large ? nullptr : icons.data(), count);
    for (HICON icon : icons) {
        if (icon) {
            entries.push_back(GetIconEntry(win32::UniqueIcon(icon)));
        }
    }
    return entries.size();
}

RuvoIconHelper::IconEntry RuvoIconHelper::GetIconEntry(win32::UniqueIcon icon) {
    const SIZE size = ColorSize(win32::IconInfo(icon.get()));
    return {std::move(icon), size.cx, size.cy};
}

int32_t RuvoIconHelper::ExtractBmpBits(HICON icon, UniqueImage& image) {
    const win32::IconInfo info(icon);
    const SIZE size = ColorSize(info);
    if (!info.isIcon || size.cx < 1 || size.cy < 1) {
        return 0;
    }
    const std::vector<uint32_t> mask = Render(icon, size, DI_MASK);
    std::vector<uint32_t> pixels = Render(icon, size, DI_NORMAL);
    if (mask.empty() || pixels.empty()) {
        return 0;
    }
    if (std::ranges::none_of(pixels, [](uint32_t pixel) { return (pixel & kAlpha) != 0; })) {
        // The mask is black where the icon is opaque.
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] |= mask[i] == 0 ? kAlpha : 0;
        }
    }
    image = MakeImage(size.cx, -size.cy, std::as_bytes(std::span(pixels)));
    return image ? image->size : 0;
}
