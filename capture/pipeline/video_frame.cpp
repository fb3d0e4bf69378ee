#include "capture/pipeline/video_frame.h"

#include <libyuv/convert_from_argb.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <new>

#include "capture/control/capture_log.h"
#include "capture/control/geometry.h"
#include "capture/control/screen_manager.h"
#include "capture/control/utility.h"
#include "capture/win32/gdi.h"

using win32::kBytesPerPixel;

namespace {

constexpr char kTag[] = "Utility";

RuvoVideoFrameFormat FormatOf(const RuvoCaptureConfig& config) {
    RuvoVideoFrameFormat format{};
    format.width = config.width;
    format.height = config.height;
    if (IsYuvFormat(config.videoPixelFormat)) {
        format.pixel_format = config.videoPixelFormat;
        format.stride[0] = format.width;
        format.stride[1] = format.width / 2;
        format.stride[2] = format.pixel_format == RUVO_PIXEL_FORMAT_I420 ? format.width / 2 : 0;
    } else {
        format.pixel_format = RUVO_PIXEL_FORMAT_BGRA;
        format.stride[0] = format.width * kBytesPerPixel;
    }
    return format;
}

// The time alone would name all sections of one second alike.
std::wstring NewSectionName() {
    static std::atomic<uint64_t> serial = 0;
    return std::to_wstring(std::time(nullptr)) + L"RUVO" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(++serial);
}

}  // namespace

uint32_t RuvoVideoFrame::BytesFor(const RuvoCaptureConfig& config) {
    const bool whole = !IsYuvFormat(config.videoPixelFormat) || (config.width % 2 == 0 && config.height % 2 == 0);
    return whole ? SurfaceBytes(config.width, config.height) : 0;
}

bool RuvoVideoFrame::Update(const RuvoCaptureConfig& config) {
    const uint32_t size = BytesFor(config);
    LOG_NOTICE(kTag, "%s, the config.width:%d, the config.height:%d", __func__, config.width, config.height);
    if (size == 0 || !Allocate(size)) {
        Free();
        m_format = {};
        return false;
    }
    m_format = FormatOf(config);
    m_errorCode = 0;
    Place(config);
    return true;
}

bool RuvoVideoFrame::Matches(const RuvoCaptureConfig& config) const {
    const RuvoVideoFrameFormat wanted = FormatOf(config);
    return m_format.width == wanted.width && m_format.height == wanted.height &&
           m_format.pixel_format == wanted.pixel_format;
}

void RuvoVideoFrame::Place(const RuvoCaptureConfig& config) {
    m_origin = {config.rcInScreen.left, config.rcInScreen.top};
    // A scaled frame has no place on the desktop.
    m_cover = IsYuvFormat(config.videoPixelFormat) && !config.window.hwnd && Utility::IsRectValid(config.rcInScreen);
}

bool RuvoVideoFrame::NeedRealloc(uint32_t size) const {
    return size > m_allocatedBytes || (m_kind == MemoryKind::Heap ? !m_heap : !m_section);
}

bool RuvoVideoFrame::Allocate(uint32_t size) {
    m_convertedBytes = 0;
    if (NeedRealloc(size)) {
        if (!(m_kind == MemoryKind::Section && CreateMapMemory(size)) && !CreateRamMemory(size)) {
            return false;
        }
        m_allocatedBytes = size;
    }
    m_pixelBytes = size;
    return true;
}

void RuvoVideoFrame::Free() {
    m_convertedBytes = 0;
    if (m_kind == MemoryKind::Heap) {
        FreeRamMemory();
    } else {
        FreeMapMemory();
    }
}

bool RuvoVideoFrame::CreateMapMemory(uint32_t size) {
    FreeMapMemory();
    if (size == 0) {
        return false;
    }
    const std::wstring name = NewSectionName();
    OutputDebugStringW(name.c_str());
    win32::UniqueHandle section(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.c_str()));
    // One that existed already is somebody else's, of any size.
    if (!section || GetLastError() == ERROR_ALREADY_EXISTS) {
        LOG_ERROR(kTag, "%s, CreateFileMapping error, last error:%u", __func__, LastError());
        return false;
    }
    if (m_mapView) {
        m_view.reset(MapViewOfFile(section.get(), FILE_MAP_ALL_ACCESS, 0, 0, size));
        if (!m_view) {
            LOG_ERROR(kTag, "%s, MapViewOfFile error, last error:%u", __func__, LastError());
            return false;
        }
        m_pixels = static_cast<uint8_t*>(m_view.get());
        LOG_NOTICE(kTag, "CreateMapMemory, m_date=%p, size=%u", m_view.get(), size);
    }
    m_section = std::move(section);
    return true;
}

void RuvoVideoFrame::FreeMapMemory() {
    LOG_NOTICE(kTag, "FreeMapMemory, m_date=%p, size=%u", static_cast<void*>(m_pixels), m_allocatedBytes);
    m_view.reset();
    m_section.reset();
    m_pixels = nullptr;
    m_pixelBytes = m_allocatedBytes = 0;
}

bool RuvoVideoFrame::CreateRamMemory(uint32_t size) {
    FreeRamMemory();
    if (size == 0) {
        return false;
    }
    m_kind = MemoryKind::Heap;
    m_heap.reset(new (std::nothrow) uint8_t[size]);
    m_pixels = m_heap.get();
    LOG_NOTICE(kTag, "CreateRamMemory, m_date=%p, size=%u", static_cast<void*>(m_pixels), size);
    return m_heap != nullptr;
}

void RuvoVideoFrame::FreeRamMemory() {
    if (m_heap) {
        LOG_NOTICE(kTag, "FreeRamMemory, m_date=%p, size=%u", static_cast<void*>(m_heap.get()), m_allocatedBytes);
    }
    m_heap.reset();
    m_pixels = nullptr;
    m_pixelBytes = m_allocatedBytes = 0;
}

void RuvoVideoFrame::AttachBitmap(HBITMAP bitmap, uint8_t* bits) {
    // Without a section the bitmap has memory of its own, which replaces the heap's.
    m_heap.reset();
    m_bitmap = bitmap;
    m_pixels = bits;
}

bool RuvoVideoFrame::Assign(const RuvoVideoFrame& other) {
    return CopyOf(other, false);
}

bool RuvoVideoFrame::CopyOpaqueFrom(const RuvoVideoFrame& other) {
    return CopyOf(other, true);
}

bool RuvoVideoFrame::CopyOf(const RuvoVideoFrame& other, bool opaque) {
    if (&other == this) {
        if (opaque) {
            MakeOpaque(WholeFrame());
        }
        return true;
    }
    if (!other.m_pixels || !Allocate(other.m_pixelBytes) || !m_pixels) {
        return false;
    }
    m_format = other.m_format;
    m_origin = other.m_origin;
    m_cover = other.m_cover;
    m_errorCode = other.m_errorCode;
    if (opaque) {
        Utility::CopyOpaque(m_pixels, other.m_pixels, m_pixelBytes);
    } else {
        std::memcpy(m_pixels, other.m_pixels, m_pixelBytes);
    }
    return true;
}

template <typename RowAction>
void RuvoVideoFrame::ForEachRow(const RECT& rect, RowAction action) {
    if (!m_pixels) {
        return;
    }
    const RECT inside =
        Utility::Intersection(rect, {0, 0, static_cast<LONG>(m_format.width), static_cast<LONG>(m_format.height)});
    for (LONG row = inside.top; row < inside.bottom; ++row) {
        action(m_pixels + (size_t{m_format.width} * row + inside.left) * kBytesPerPixel,
               static_cast<size_t>(Utility::Width(inside)) * kBytesPerPixel);
    }
}

bool RuvoVideoFrame::ClearRect(const RECT& rect) {
    ForEachRow(rect, [](uint8_t* pixels, size_t size) { std::memset(pixels, 0, size); });
    return m_pixels != nullptr;
}

void RuvoVideoFrame::MakeOpaque(const RECT& rect) {
    ForEachRow(rect, Utility::MakeOpaque);
}

bool RuvoVideoFrame::MayCoverPixels() const {
    if (!m_cover) {
        return false;
    }
    // Nearly every frame lies within the desktop, which only a display change moves, and that lists the monitors again.
    RECT frame = WholeFrame();
    OffsetRect(&frame, m_origin.x, m_origin.y);
    const std::optional<RECT> listed = RuvoScreenManager::GetListedDesktopRect();
    return !listed || !Utility::IsRectEqual(Utility::Intersection(frame, *listed), frame);
}

void RuvoVideoFrame::CoverOutsideDesktop() {
    if (!MayCoverPixels()) {
        return;
    }
    RECT desktop = RuvoScreenManager::GetVirtualDesktopRect();
    OffsetRect(&desktop, -m_origin.x, -m_origin.y);
    ClearRect({0, 0, desktop.left, MAXLONG});
    ClearRect({desktop.right, 0, MAXLONG, MAXLONG});
    ClearRect({0, desktop.bottom, MAXLONG, MAXLONG});
    ClearRect({0, 0, MAXLONG, desktop.top});
}

void RuvoVideoFrame::PostProcess() {
    if (!m_pixels || !m_convert || !IsYuvFormat(m_format.pixel_format)) {
        return;
    }
    CoverOutsideDesktop();
    if (!ReserveConverted()) {
        // Pixels must not go out under a YUV format record.
        Free();
    } else {
        Convert(m_pixels, static_cast<int>(m_format.width * kBytesPerPixel), WholeFrame());
    }
}

bool RuvoVideoFrame::ConvertFrom(const uint8_t* picture, int pitch) {
    if (!IsYuvFormat(m_format.pixel_format) || !ReserveConverted()) {
        return false;
    }
    Convert(picture, pitch, WholeFrame());
    return true;
}

void RuvoVideoFrame::ConvertRect(const uint8_t* pixels, int pitch, const RECT& rect) {
    if (IsConverted()) {
        Convert(pixels, pitch, rect);
    }
}

RECT RuvoVideoFrame::WholeFrame() const {
    return {0, 0, static_cast<LONG>(m_format.width), static_cast<LONG>(m_format.height)};
}

void RuvoVideoFrame::Convert(const uint8_t* pixels, int pitch, const RECT& rect) {
    if (m_format.pixel_format == RUVO_PIXEL_FORMAT_I420) {
        ConvertToI420(pixels, pitch, rect);
    } else if (m_format.pixel_format == RUVO_PIXEL_FORMAT_NV12) {
        ConvertToNV12(pixels, pitch, rect);
    } else {
        ConvertToNV21(pixels, pitch, rect);
    }
}

// A 4:2:0 image: a full-size luma plane and two chroma planes of a quarter each.
bool RuvoVideoFrame::ReserveConverted() {
    const uint32_t size = m_format.width * m_format.height * 3 / 2;
    if (size > m_convertedCapacity) {
        m_converted.reset(new (std::nothrow) uint8_t[size]);
        m_convertedCapacity = m_converted ? size : 0;
    }
    m_convertedBytes = m_converted ? size : 0;
    return m_converted != nullptr;
}

// libyuv names a format by its 32-bit value, so its ARGB is B, G, R, A in memory.

// Each plane starts at the rectangle's corner; a chroma row covers two rows of pixels.
void RuvoVideoFrame::ConvertToI420(const uint8_t* pixels, int pitch, const RECT& rect) {
    const auto& [width, height, stride, reserved, format] = m_format;
    uint8_t* const y = m_converted.get();
    uint8_t* const u = y + width * height;
    uint8_t* const v = u + width * height / 4;
    const size_t top = rect.top;
    const size_t left = rect.left;
    libyuv::ARGBToI420(pixels, pitch, y + top * stride[0] + left, stride[0], u + top / 2 * stride[1] + left / 2,
                       stride[1], v + top / 2 * stride[2] + left / 2, stride[2], Utility::Width(rect),
                       Utility::Height(rect));
}

template <typename Converter>
void RuvoVideoFrame::ConvertToInterleaved(Converter convert, const uint8_t* pixels, int pitch, const RECT& rect) {
    const auto& [width, height, stride, reserved, format] = m_format;
    uint8_t* const y = m_converted.get();
    uint8_t* const pairs = y + width * height;
    const size_t top = rect.top;
    const size_t left = rect.left;
    convert(pixels, pitch, y + top * stride[0] + left, stride[0], pairs + top / 2 * 2 * stride[1] + left, 2 * stride[1],
            Utility::Width(rect), Utility::Height(rect));
}

void RuvoVideoFrame::ConvertToNV12(const uint8_t* pixels, int pitch, const RECT& rect) {
    ConvertToInterleaved(libyuv::ARGBToNV12, pixels, pitch, rect);
}

void RuvoVideoFrame::ConvertToNV21(const uint8_t* pixels, int pitch, const RECT& rect) {
    ConvertToInterleaved(libyuv::ARGBToNV21, pixels, pitch, rect);
}
