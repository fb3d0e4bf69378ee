#include "capture/methods/capture_surface.h"

#include <cstring>

#include "capture/control/capture_log.h"
#include "capture/control/utility.h"

namespace {

constexpr char kTag[] = "RuvoCaptureManager";

// Null stands for the screen.
HWND SourceWindowOf(const RuvoCaptureConfig& config) {
    return CopiesFromScreen(config.window.method) ? nullptr : config.window.hwnd;
}

}  // namespace

bool CaptureSurface::Fits(const RuvoCaptureConfig& config) const {
    return m_frame->GetPixels() && m_frame->Matches(config) && SourceWindow() == SourceWindowOf(config);
}

bool CaptureSurface::Build(const RuvoCaptureConfig& config) {
    ReleaseGdi();
    LOG_NOTICE(kTag, "CreateDIBSection  width: %u, height: %u", config.width, config.height);
    // A size that no frame can have fails before anything is made for it.
    if (!Utility::IsRectValid(config.rcCapture) || RuvoVideoFrame::BytesFor(config) == 0 || !CreateObjects(config)) {
        ReleaseGdi();
        return false;
    }
    return true;
}

bool CaptureSurface::CreateObjects(const RuvoCaptureConfig& config) {
    LOG_NOTICE(kTag, "AllocResource  current gdi count : %lu", GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
    m_sourceDC = win32::ClientDC(SourceWindowOf(config));
    if (!m_sourceDC) {
        const int error = LastError();
        LOG_ERROR(kTag, "GetDC failed, hWnd: %u, IsWindow: %d, error code: %u", Low32(config.window.hwnd),
                  IsWindow(config.window.hwnd), error);
        return false;
    }
    m_memoryDC.reset(CreateCompatibleDC(m_sourceDC.get()));
    if (!m_memoryDC) {
        LOG_ERROR(kTag, "CreateCompatibleDC failed, error code: %u", LastError());
        return false;
    }
    if (!m_frame->Update(config)) {
        return false;
    }
    win32::Dib dib = win32::CreateTopDownDib(config.width, config.height, m_frame->GetSection());
    if (!dib.bitmap) {
        LOG_ERROR(kTag, "CreateDIBSection failed, CompDC: %u, error code: %u", Low32(m_memoryDC.get()), LastError());
        return false;
    }
    m_bitmap = std::move(dib.bitmap);
    m_frame->AttachBitmap(m_bitmap.get(), dib.bits);
    std::memset(dib.bits, 0, m_frame->GetPixelBytes());
    m_selection = win32::Select(m_memoryDC.get(), m_bitmap.get());
    return m_selection != nullptr;
}

void CaptureSurface::ReleaseGdi() {
    m_frame->AttachBitmap(nullptr, nullptr);
    m_selection.reset();
    m_bitmap.reset();
    m_memoryDC.reset();
    m_sourceDC = {};
}
