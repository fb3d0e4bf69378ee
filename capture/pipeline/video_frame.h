#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture/control/capture_config.h"
#include "capture/win32/handles.h"

// One target's picture: top-down BGRA pixels that the capture methods fill, and, for the YUV formats, their converted
// image beside them. Converting leaves the pixels as they are. For one thread at a time.
class RuvoVideoFrame {
public:
    enum class MemoryKind : uint32_t { Heap = 1, Section = 2 };

    // Without `mapView` a frame in a section has no pixels until AttachBitmap gives it a bitmap made on that section.
    RuvoVideoFrame(MemoryKind kind, bool mapView) : m_kind(kind), m_mapView(mapView) {}
    RuvoVideoFrame(const RuvoVideoFrame&) = delete;
    RuvoVideoFrame& operator=(const RuvoVideoFrame&) = delete;
    virtual ~RuvoVideoFrame() { Free(); }

    // Takes on the configuration's size, format and place. False, with no memory left, when the size is empty, too
    // large, or odd in a YUV format, or when memory is short.
    bool Update(const RuvoCaptureConfig& config);
    // The bytes that Update allocates for the configuration; 0 for one that it refuses.
    static uint32_t BytesFor(const RuvoCaptureConfig& config);
    // Whether Update would leave size and format as they are.
    bool Matches(const RuvoCaptureConfig& config) const;
    // Takes on the place alone, which may change on every tick.
    void Place(const RuvoCaptureConfig& config);

    // Makes room for that many bytes of pixels. Memory is kept while it suffices; the heap stands in for a section.
    bool Allocate(uint32_t size);
    bool NeedRealloc(uint32_t size) const;
    void Free();

    // The pixels are from now on the bitmap's, which the caller owns and detaches, with nulls, before deleting it.
    void AttachBitmap(HBITMAP bitmap, uint8_t* bits);
    HBITMAP GetBitmap() const { return m_bitmap; }
    HANDLE GetSection() const { return m_section.get(); }

    // Copies the other's description and pixels into this frame's own memory; false when there is none to be had.
    bool Assign(const RuvoVideoFrame& other);
    bool CopyFrom(const RuvoVideoFrame& other) { return Assign(other); }
    // The same, with the alpha byte of every pixel set on the way, in one pass instead of two.
    bool CopyOpaqueFrom(const RuvoVideoFrame& other);

    uint8_t* GetPixels() const { return m_pixels; }
    uint32_t GetPixelBytes() const { return m_pixelBytes; }
    // Zeroes the part of the rectangle, given in pixels, that lies inside the frame; false without pixels.
    bool ClearRect(const RECT& rect);
    void MakeOpaque(const RECT& rect);
    // A YUV frame of a screen or a rectangle is black where there is no desktop. Does nothing for other frames.
    void CoverOutsideDesktop();
    // False when CoverOutsideDesktop is sure to leave every pixel as it is.
    bool MayCoverPixels() const;

    // Whether the pixels have changed since the last PostProcess, which otherwise leaves its result standing.
    void SetConvertFlag(bool convert) { m_convert = convert; }
    void PostProcess();
    // Gives a YUV frame the image that PostProcess would make of this picture of the frame's size, whose rows are
    // `pitch` bytes apart, and leaves the frame's own pixels as they are. False for another format or without memory.
    bool ConvertFrom(const uint8_t* picture, int pitch);
    // Converts part of a picture into the same part of the image that the frame has: `pixels` is the top-left pixel of
    // `rect`, whose edges are even and within the frame. With even edges every 2 x 2 block of chroma comes from the
    // same pixels as when the whole picture is converted, so the result is the same.
    void ConvertRect(const uint8_t* pixels, int pitch, const RECT& rect);

    // What the host receives: in a YUV format the converted image, and nothing before there is one; else the pixels.
    const uint8_t* GetData() const {
        return IsYuvFormat(m_format.pixel_format) ? (IsConverted() ? m_converted.get() : nullptr) : m_pixels;
    }
    uint32_t GetUsedSize() const { return IsYuvFormat(m_format.pixel_format) ? m_convertedBytes : m_pixelBytes; }
    bool HasData() const { return GetData() != nullptr && GetUsedSize() != 0; }
    bool IsConverted() const { return m_convertedBytes != 0; }
    const RuvoVideoFrameFormat& GetFormat() const { return m_format; }

    uint32_t GetErrorCode() const { return m_errorCode; }
    void SetErrorCode(uint32_t code) { m_errorCode = code; }

private:
    bool CreateMapMemory(uint32_t size);
    void FreeMapMemory();
    bool CreateRamMemory(uint32_t size);
    void FreeRamMemory();

    template <typename RowAction>
    void ForEachRow(const RECT& rect, RowAction action);
    bool CopyOf(const RuvoVideoFrame& other, bool opaque);
    bool ReserveConverted();
    RECT WholeFrame() const;
    // Each converts `rect` of a picture whose top-left pixel is at `pixels` into the same part of the image.
    void Convert(const uint8_t* pixels, int pitch, const RECT& rect);
    void ConvertToI420(const uint8_t* pixels, int pitch, const RECT& rect);
    void ConvertToNV12(const uint8_t* pixels, int pitch, const RECT& rect);
    void ConvertToNV21(const uint8_t* pixels, int pitch, const RECT& rect);
    template <typename Converter>
    void ConvertToInterleaved(Converter convert, const uint8_t* pixels, int pitch, const RECT& rect);

    MemoryKind m_kind;
    const bool m_mapView;
    win32::UniqueHandle m_section;
    win32::UniqueView m_view;
    std::unique_ptr<uint8_t[]> m_heap;
    HBITMAP m_bitmap = nullptr;

    uint8_t* m_pixels = nullptr;  // in the view, on the heap or in the bitmap
    uint32_t m_pixelBytes = 0;
    uint32_t m_allocatedBytes = 0;

    std::unique_ptr<uint8_t[]> m_converted;
    uint32_t m_convertedBytes = 0;
    uint32_t m_convertedCapacity = 0;
    bool m_convert = false;

    RuvoVideoFrameFormat m_format{};
    POINT m_origin{};  // of pixel (0, 0) on the desktop
    bool m_cover = false;
    uint32_t m_errorCode = 0;
};

// The frames of one tick.
using RuvoCaptureFrameMap = std::map<RuvoTargetKey, std::shared_ptr<RuvoVideoFrame>>;
