#include <algorithm>

#include "capture/control/system_version.h"
#include "capture/control/utility.h"
#include "capture/win32/dpi.h"
#include "capture/win32/gdi.h"
#include "capture/win32/window.h"
#include "thumbnail/icon_helper.h"
#include "thumbnail/thumbnail_log.h"
#include "thumbnail/thumbnail_manager.h"

namespace {

constexpr int kSnapshotWidth = 200;
constexpr int kSnapshotHeight = 100;
constexpr size_t kSnapshotBytes = kSnapshotWidth * kSnapshotHeight * win32::kBytesPerPixel;

// The picture in the device context at the size of a snapshot; null when nothing was drawn there.
UniqueImage Shrink(HDC picture, int width, int height) {
    const win32::Dib dib = win32::CreateTopDownDib(kSnapshotWidth, kSnapshotHeight);
    const win32::UniqueMemoryDC dc(CreateCompatibleDC(nullptr));
    if (!dib.bitmap || !dc) {
        return nullptr;
    }
    const win32::Selection selection = win32::Select(dc.get(), dib.bitmap.get());
    SetStretchBltMode(dc.get(), HALFTONE);
    StretchBlt(dc.get(), 0, 0, kSnapshotWidth, kSnapshotHeight, picture, 0, 0, width, height, win32::kStretchCopy);
    GdiFlush();

    const std::span bytes(dib.bits, kSnapshotBytes);
    if (std::ranges::all_of(bytes, [](uint8_t byte) { return byte == 0; })) {
        return nullptr;
    }
    Utility::MakeOpaque(bytes.data(), bytes.size());
    return MakeImage(kSnapshotWidth, kSnapshotHeight, std::as_bytes(bytes));
}

enum class Method { Copy, Print };

// Of an area of the window, or with null of the screen.
UniqueImage TakeSnapshot(HWND window, const RECT& area, Method method) {
    const int width = Utility::Width(area);
    const int height = Utility::Height(area);
    const win32::WindowDC source = win32::ClientDC(window);
    if (!source || !Utility::IsRectValid(area)) {
        return nullptr;
    }
    const win32::UniqueBitmap bitmap(CreateCompatibleBitmap(source.get(), width, height));
    const win32::UniqueMemoryDC dc(CreateCompatibleDC(source.get()));
    if (!bitmap || !dc) {
        return nullptr;
    }
    const win32::Selection selection = win32::Select(dc.get(), bitmap.get());
    // Either method may leave parts undrawn.
    PatBlt(dc.get(), 0, 0, width, height, BLACKNESS);
    if (method == Method::Print) {
        win32::PrintResponsiveWindow(window, dc.get(), win32::kPrintFullContent);
    } else {
        BitBlt(dc.get(), 0, 0, width, height, source.get(), area.left, area.top, SRCCOPY | CAPTUREBLT);
    }
    return Shrink(dc.get(), width, height);
}

UniqueImage TakeWindowSnapshot(HWND window, Method method) {
    const RECT rect = win32::WindowRect(window);
    return TakeSnapshot(window, Utility::RelativeTo(rect, rect), method);
}

UniqueImage PrintSnapshot(HWND window) {
    // Shared, because a print that is given up on may still finish later.
    const auto image = std::make_shared<UniqueImage>();
    const auto print = [=] { *image = TakeWindowSnapshot(window, Method::Print); };
    return win32::RunUnlessWindowHangs(window, print) ? std::move(*image) : nullptr;
}

}  // namespace

bool RuvoThumbnailManager::GetIconBitsFromWindow(HWND window, UniqueImage& image) {
    if (!window) {
        return false;
    }
    const std::wstring path = RuvoIconHelper::GetProcessImagePath(window);
    std::vector<RuvoIconHelper::IconEntry> icons;
    if (RuvoIconHelper::ExtractIcons(path, icons, true) == 0 && RuvoIconHelper::ExtractIcons(path, icons, false) == 0) {
        LOG_ERROR(kThumbnailTag, "%s, no icon in %s", __func__, Utility::WStringToUtf8(path).c_str());
        return false;
    }
    if (RuvoIconHelper::ExtractBmpBits(icons.front().icon.get(), image) == 0) {
        LOG_ERROR(kThumbnailTag, "%s, unusable icon in %s", __func__, Utility::WStringToUtf8(path).c_str());
    }
    return true;
}

bool RuvoThumbnailManager::GetSnapshotBitsFromWindow(HWND window, UniqueImage& image, bool isScreen,
                                                     const RECT& screenRect) {
    if (IsIconic(window)) {
        return false;
    }
    if (isScreen) {
        // As its rectangle is, whatever the host knows of DPI.
        const auto physical = win32::SeePhysicalPixels();
        image = TakeSnapshot(nullptr, screenRect, Method::Copy);
    } else if (Utility::GetSystemVersion() == WIN7) {
        // Its PrintWindow does not know the flag for the full content.
        image = TakeWindowSnapshot(window, Method::Copy);
    } else {
        image = PrintSnapshot(window);
    }
    return true;
}
