#pragma once

#include <memory>

#include "capture/pipeline/video_frame.h"
#include "capture/win32/gdi.h"

// A frame that GDI can draw into, with the device context it is copied from. It belongs to the capture thread.
class CaptureSurface {
public:
    CaptureSurface() = default;
    CaptureSurface(const CaptureSurface&) = delete;
    CaptureSurface& operator=(const CaptureSurface&) = delete;
    ~CaptureSurface() { ReleaseGdi(); }

    // Whether it exists, and has the configuration's size, format and source.
    bool Fits(const RuvoCaptureConfig& config) const;
    // Builds it anew, all black. On failure it is left released.
    bool Build(const RuvoCaptureConfig& config);
    // The frame keeps its memory for the next Build, but has no pixels until then.
    void ReleaseGdi();

    HDC GetSourceDC() const { return m_sourceDC.get(); }
    bool IsSourceWindow() const { return SourceWindow() != nullptr; }
    HDC GetMemoryDC() const { return m_memoryDC.get(); }
    const std::shared_ptr<RuvoVideoFrame>& GetFrame() const { return m_frame; }

private:
    HWND SourceWindow() const { return m_sourceDC.get_deleter().window; }
    bool CreateObjects(const RuvoCaptureConfig& config);

    const std::shared_ptr<RuvoVideoFrame> m_frame =
        std::make_shared<RuvoVideoFrame>(RuvoVideoFrame::MemoryKind::Section, false);
    win32::WindowDC m_sourceDC;
    win32::UniqueMemoryDC m_memoryDC;
    win32::UniqueBitmap m_bitmap;
    win32::Selection m_selection;
};
