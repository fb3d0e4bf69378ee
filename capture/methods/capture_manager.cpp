#include "capture/methods/capture_manager.h"

#include <algorithm>
#include <utility>

#include "capture/control/capture_log.h"
#include "capture/control/geometry.h"
#include "capture/control/utility.h"
#include "capture/methods/capture_gdi.h"
#include "capture/methods/overlays.h"
#include "capture/methods/scaling.h"

using Utility::Height;
using Utility::Width;

namespace {

constexpr char kTag[] = "RuvoCaptureManager";

constexpr std::string_view kRemote = "remote";
constexpr std::string_view kWgc = "WGC";
constexpr std::string_view kDxgi = "dxgi";
constexpr std::string_view kMagnifier = "mag";
constexpr std::string_view kGdi = "gdi";

constexpr uint32_t kWgcIdleSeconds = 2;

constexpr RECT kWholeFrame{0, 0, MAXLONG, MAXLONG};

// Alpha matters only where BGRA pixels go to the host.
void MakeOpaqueIfBgra(RuvoVideoFrame& frame, const RECT& rect) {
    if (frame.GetFormat().pixel_format == RUVO_PIXEL_FORMAT_BGRA) {
        frame.MakeOpaque(rect);
    }
}

}  // namespace

RuvoCaptureManager::RuvoCaptureManager(RuvoCaptureSettings* settings) : m_settings(settings) {}

void RuvoCaptureManager::Start() {
    LOG_NOTICE(kTag, m_settings->IsWin8OrLater() ? "%s, system version >= 8" : "%s, system version < 8", __func__);
    m_savedComposition = IsDwmCompositionEnabled();
}

void RuvoCaptureManager::Stop() {
    m_resources.clear();
    m_scaling.reset();
    m_cursorPatch.Release();
    m_cursorQuery.Stop();
    RestoreDwmComposition();
    m_remote.Uninit();
    m_wgc.ResetHolder();
    m_dxgi.ReleaseDuplication();
}

RuvoCaptureFrameMap RuvoCaptureManager::Capture() {
    m_settings->BeginWindowWaits();
    RuvoCaptureConfigMap configs;
    const uint32_t code = m_settings->GetCaptureConfig(configs);
    if (code != 0) {
        LOG_ERROR(kTag, "GetCaptureConfig failed, error code: %d", code);
        m_resources.clear();
    }
    std::erase_if(m_resources, [&](const auto& resource) { return !configs.contains(resource.first); });
    m_wgc.BeginPass(configs, kWgcIdleSeconds * m_settings->GetFPS());

    RuvoCaptureFrameMap frames;
    m_ringDrawn = false;
    for (auto& [key, config] : configs) {
        const FramePtr frame = code == 0 ? CaptureTarget(config, m_resources[key]) : nullptr;
        frames[key] = frame ? frame : MakeEmptyFrame(code);
    }
    // Every target shows the same step of the ring, so that each shows all of them on consecutive frames.
    if (RuvoClickState* const click = m_settings->GetClickAnimation(); click && m_ringDrawn) {
        ++click->step;
    }
    return frames;
}

RuvoCaptureManager::FramePtr RuvoCaptureManager::MakeEmptyFrame(uint32_t code) {
    LOG_ERROR(kTag, "%s", __func__);
    auto frame = std::make_shared<RuvoVideoFrame>(RuvoVideoFrame::MemoryKind::Heap, false);
    frame->SetErrorCode(code);
    return frame;
}

RuvoCaptureManager::FramePtr RuvoCaptureManager::CaptureTarget(RuvoCaptureConfig& config,
                                                               CaptureTargetResource& resource) {
    // A key can pass to another window, which must not be shown with the picture of the one before.
    if (std::exchange(resource.window, config.window.hwnd) != config.window.hwnd) {
        resource.lastFrame = nullptr;
        resource.untouched = false;
    }
    if (config.window.method == WindowCaptureMethod::KeepLastFrame) {
        return RepeatLastFrame(config, resource);
    }

    // Without composition a plain copy of the screen leaves layered windows out.
    if (config.captureType != RuvoCaptureType::Window && !config.excludedWindows.empty()) {
        SetDwmComposition(false);
    } else {
        RestoreDwmComposition();
    }
    if (config.captureType != RuvoCaptureType::Window) {
        // What a copy of the screen shows is decided here and now, not when the configuration was built.
        config.bDwmComposition = IsDwmCompositionEnabled();
    }
    if (!AllocResource(config, resource)) {
        LOG_ERROR(kTag, "%s", "data is null");
        return nullptr;
    }
    const auto [method, changed, finished, overlaid, late] = CapturePixels(config, resource);
    if (late) {
        resource.untouched = false;
        return RepeatLastFrame(config, resource);
    }
    if (std::exchange(resource.repeating, false)) {
        LOG_NOTICE(kTag, "%s", "kMakeLastFrame ends");
    }
    if (method != kGdi) {
        // Only the print of the capture just before is recent enough to stand for a later one.
        resource.latePrint = nullptr;
    }
    if (method.empty()) {
        resource.untouched = false;
        return nullptr;
    }
    if (std::exchange(resource.method, method) != method) {
        LOG_NOTICE(kTag, "Method = %s", method.data());
    }
    resource.imageAlone = finished;
    resource.untouched = finished ? !overlaid : !DrawOverlays(config, resource);
    if (!changed && resource.untouched && resource.output == GetOutputSettings() && resource.lastFrame->HasData()) {
        return resource.lastFrame;
    }
    return FinishFrame(config, resource, finished);
}

RuvoCaptureManager::FramePtr RuvoCaptureManager::RepeatLastFrame(const RuvoCaptureConfig& config,
                                                                 CaptureTargetResource& resource) {
    if (!resource.lastFrame) {
        // Nothing was ever seen of this window, so its frame is black.
        auto black = std::make_shared<RuvoVideoFrame>(RuvoVideoFrame::MemoryKind::Heap, false);
        if (!black->Update(m_settings->HasResolution() ? OutputConfig(config) : config)) {
            LOG_ERROR(kTag, "%s", "AllocResource failed");
            return nullptr;
        }
        black->ClearRect(kWholeFrame);
        MakeOpaqueIfBgra(*black, kWholeFrame);
        black->SetConvertFlag(true);
        black->PostProcess();
        resource.lastFrame = std::move(black);
    }
    // Once as the target starts repeating, and not on every tick of a window that stays late or minimised.
    if (!std::exchange(resource.repeating, true)) {
        LOG_ERROR(kTag, "%s", "kMakeLastFrame");
    }
    return resource.lastFrame;
}

bool RuvoCaptureManager::AllocResource(const RuvoCaptureConfig& config, CaptureTargetResource& resource) {
    const bool holdsLastFrame = config.window.hwnd && resource.lastFrame == resource.surface->GetFrame();
    const auto needsBuilding = [&] { return config.bConfigChanged || !resource.surface->Fits(config); };
    if (holdsLastFrame && (!resource.lastFrame->IsConverted() || needsBuilding())) {
        std::swap(resource.surface, resource.spare);
        resource.untouched = false;
        if (!resource.surface) {
            resource.surface = std::make_unique<CaptureSurface>();
        }
    }
    if (needsBuilding()) {
        // A surface that is built anew no longer holds the picture that was delivered, so it is not there to repeat.
        if (resource.lastFrame == resource.surface->GetFrame()) {
            resource.lastFrame = nullptr;
        }
        FreeResource(resource);
        if (!resource.surface->Build(config)) {
            return false;
        }
    }
    resource.surface->GetFrame()->Place(config);
    return true;
}

void RuvoCaptureManager::FreeResource(CaptureTargetResource& resource) {
    resource.surface->ReleaseGdi();
    resource.untouched = false;
}

RuvoCaptureManager::Captured RuvoCaptureManager::CapturePixels(const RuvoCaptureConfig& config,
                                                               CaptureTargetResource& resource) {
    uint8_t* const pixels = resource.surface->GetFrame()->GetPixels();
    const bool efficient = m_settings->IsEfficientWay();
    resource.opaqueWhenUnscaled = false;

    std::string_view method;
    if (m_remote.CanUse(config) && m_remote.GetFrame(pixels, config)) {
        method = kRemote;
    } else if (efficient && m_wgc.IsSupported(config) && CaptureWithWgc(config, pixels)) {
        method = kWgc;
    }
    if (!method.empty()) {
        return {method};
    }

    if (efficient && RuvoCaptureDXGI::CanUse(config)) {
        if (const std::optional<Captured> captured = CaptureWithDxgi(config, resource)) {
            return *captured;
        }
    }
    if (m_magnifier.CanUse(config) && CaptureWithMagnifier(config, *resource.surface)) {
        return {kMagnifier};
    }
    if (RuvoCaptureGDI::CanUse(config)) {
        switch (CaptureWithGdi(config, resource)) {
            case RuvoCaptureGDI::Result::Captured:
                return {kGdi};
            case RuvoCaptureGDI::Result::WindowLate:
                return {.method = {}, .late = true};
            case RuvoCaptureGDI::Result::Failed:
                break;
        }
    }
    return {};
}

bool RuvoCaptureManager::CaptureWithWgc(const RuvoCaptureConfig& config, uint8_t* pixels) {
    m_wgc.UpdateCaptureConfig(config, m_settings->IsCursorVisible());
    return m_wgc.GetFrame(pixels);
}

// Copying a new picture into the frame's pixels only to convert them costs nearly as much as the conversion itself. So
// where nothing else needs the pixels, the picture goes from the texture straight into the frame's image, and the
// cursor is drawn on a patch of it.
std::optional<RuvoCaptureManager::Captured> RuvoCaptureManager::CaptureWithDxgi(const RuvoCaptureConfig& config,
                                                                                const CaptureTargetResource& resource) {
    RuvoVideoFrame& frame = *resource.surface->GetFrame();
    const bool untouched = resource.untouched && resource.method == kDxgi;
    const bool pixelsHold = untouched && !resource.imageAlone;
    bool changed = true;
    if (!MayConvertStraight(frame)) {
        if (m_dxgi.GetFrame(frame.GetPixels(), config, pixelsHold, changed)) {
            return Captured{kDxgi, changed};
        }
        return std::nullopt;
    }

    // The cursor is looked for while the picture is copied and converted, and waited for only when it is needed.
    const bool showsCursor = m_settings->IsCursorVisible();
    if (showsCursor) {
        m_cursorQuery.Ask(config, m_settings->GetCursorExtent());
    }
    std::optional<std::optional<CursorPlacement>> found;
    const auto cursor = [&]() -> const std::optional<CursorPlacement>& {
        if (!found) {
            found = showsCursor ? m_cursorQuery.Take() : std::nullopt;
        }
        return *found;
    };
    // An image with nothing over it can go out again as it is.
    const bool imageHolds = untouched && resource.output == GetOutputSettings() && resource.lastFrame &&
                            resource.lastFrame->HasData() && !cursor();
    bool straight = false;
    const auto convert = [&](const uint8_t* picture, int pitch) {
        straight =
            frame.ConvertFrom(picture, pitch) && (!cursor() || m_cursorPatch.Draw(*cursor(), picture, pitch, frame));
        return straight;
    };
    const bool captured = m_dxgi.GetFrame(frame.GetPixels(), config, pixelsHold || imageHolds, changed, convert);
    const bool overlaid = cursor().has_value();  // also ends the question before the configuration goes
    if (!captured) {
        return std::nullopt;
    }
    if (!changed) {
        // Pixels that still hold the picture are cheaper to convert than the texture is to read again.
        return pixelsHold ? Captured{kDxgi, false} : Captured{kDxgi, false, true, false};
    }
    // A picture that does not fit the frame exactly went into its pixels, for the overlays and the conversion.
    return Captured{kDxgi, true, straight, straight && overlaid};
}

bool RuvoCaptureManager::MayConvertStraight(const RuvoVideoFrame& frame) const {
    return IsYuvFormat(frame.GetFormat().pixel_format) && !m_settings->HasResolution() &&
           !m_settings->GetClickAnimation() && !frame.MayCoverPixels();
}

bool RuvoCaptureManager::CaptureWithMagnifier(const RuvoCaptureConfig& config, const CaptureSurface& surface) {
    RuvoVideoFrame& frame = *surface.GetFrame();
    if (!m_magnifier.GetFrame(frame.GetPixels(), config)) {
        NotifyCaptureError();
        return false;
    }
    if (config.window.method == WindowCaptureMethod::ScreenCoveredMagnified) {
        RuvoCaptureGDI::FillCoverRects(surface.GetMemoryDC(), config);
        GdiFlush();
        MakeOpaqueIfBgra(frame, kWholeFrame);
    }
    return true;
}

RuvoCaptureGDI::Result RuvoCaptureManager::CaptureWithGdi(const RuvoCaptureConfig& config,
                                                          CaptureTargetResource& resource) {
    using Result = RuvoCaptureGDI::Result;
    const CaptureSurface& surface = *resource.surface;
    const Result result = RuvoCaptureGDI::Capture(surface.GetSourceDC(), surface.GetMemoryDC(), config,
                                                  surface.IsSourceWindow(), resource.latePrint);
    if (result == Result::Failed) {
        LOG_ERROR(kTag, "gdi capture failed, error:%d", LastError());
    }
    if (result != Result::Captured) {
        return result;
    }
    GdiFlush();
    RuvoVideoFrame& frame = *surface.GetFrame();
    if (!Utility::HasNonBlackPixel(frame.GetPixels(), frame.GetPixelBytes())) {
        LOG_ERROR(kTag, "CheckNotBlackFrame failed, error:%d", LastError());
        return Result::Failed;
    }
    // A picture that is to be scaled is made opaque in its scaled copy, a pass over fewer pixels; should scaling fail,
    // FinishFrame makes this one opaque instead.
    resource.opaqueWhenUnscaled = m_settings->HasResolution();
    if (!resource.opaqueWhenUnscaled) {
        MakeOpaqueIfBgra(frame, kWholeFrame);
    }
    return Result::Captured;
}

bool RuvoCaptureManager::DrawOverlays(const RuvoCaptureConfig& config, const CaptureTargetResource& resource) {
    const HDC dc = resource.surface->GetMemoryDC();
    RuvoClickState* const click = m_settings->GetClickAnimation();
    const RECT ring = click ? DrawClickAnimation(*click, config, dc) : RECT{};
    m_ringDrawn |= click != nullptr;
    // Windows.Graphics.Capture has the cursor in its picture.
    const bool drawsCursor = m_settings->IsCursorVisible() && resource.method != kWgc;
    const RECT cursor = drawsCursor ? DrawCursor(config, dc, m_settings->GetCursorExtent()) : RECT{};
    GdiFlush();
    MakeOpaqueIfBgra(*resource.surface->GetFrame(), ring);
    MakeOpaqueIfBgra(*resource.surface->GetFrame(), cursor);
    return Utility::IsRectValid(ring) || Utility::IsRectValid(cursor);
}

RuvoCaptureManager::FramePtr RuvoCaptureManager::FinishFrame(const RuvoCaptureConfig& config,
                                                             CaptureTargetResource& resource, bool converted) {
    resource.output = ScaleFrame(config, resource) ? std::optional(GetOutputSettings()) : std::nullopt;
    const bool scaled = resource.output && resource.scaledFrame;
    const FramePtr frame = scaled ? resource.scaledFrame : resource.surface->GetFrame();
    if (std::exchange(resource.opaqueWhenUnscaled, false) && !scaled) {
        MakeOpaqueIfBgra(*frame, kWholeFrame);
    }
    frame->SetConvertFlag(!converted);
    frame->PostProcess();

    resource.lastFrame = frame;
    if (scaled || frame->IsConverted() || !config.window.hwnd) {
        resource.spare.reset();
    }
    return frame;
}

OutputSettings RuvoCaptureManager::GetOutputSettings() const {
    return {m_settings->GetResolution().cx, m_settings->GetResolution().cy, m_settings->GetResolutionMode()};
}

RuvoCaptureConfig RuvoCaptureManager::OutputConfig(const RuvoCaptureConfig& config) const {
    const auto side = [&](LONG size) {
        const int64_t wanted = IsYuvFormat(config.videoPixelFormat) ? RoundUpToEven(size) : size;
        return static_cast<int32_t>(std::min<int64_t>(wanted, INT32_MAX));
    };
    RuvoCaptureConfig output;
    output.videoPixelFormat = config.videoPixelFormat;
    output.width = side(m_settings->GetResolution().cx);
    output.height = side(m_settings->GetResolution().cy);
    output.rcCapture = {0, 0, output.width, output.height};
    return output;
}

bool RuvoCaptureManager::ScaleFrame(const RuvoCaptureConfig& config, CaptureTargetResource& resource) {
    if (!m_settings->HasResolution()) {
        resource.scaledFrame.reset();
        m_scaling.reset();
        return true;
    }
    if (!m_scaling) {
        m_scaling = std::make_unique<CaptureSurface>();
    }
    const RuvoCaptureConfig output = OutputConfig(config);
    if (!m_scaling->Fits(output) && !m_scaling->Build(output)) {
        return false;
    }
    resource.surface->GetFrame()->CoverOutsideDesktop();

    RuvoVideoFrame& frame = *m_scaling->GetFrame();
    const auto [from, to] =
        ScalingFor(m_settings->GetResolutionMode(), {config.width, config.height}, {output.width, output.height});
    if (!Utility::IsRectEqual(to, output.rcCapture)) {
        frame.ClearRect(kWholeFrame);
    }
    const HDC dc = m_scaling->GetMemoryDC();
    SetStretchBltMode(dc, HALFTONE);
    if (!StretchBlt(dc, to.left, to.top, Width(to), Height(to), resource.surface->GetMemoryDC(), from.left, from.top,
                    Width(from), Height(from), win32::kStretchCopy)) {
        return false;
    }
    GdiFlush();

    if (!resource.scaledFrame) {
        resource.scaledFrame = std::make_shared<RuvoVideoFrame>(RuvoVideoFrame::MemoryKind::Section, true);
    }
    // The scaling frame itself never goes out, so only its copy needs to be opaque.
    return frame.GetFormat().pixel_format == RUVO_PIXEL_FORMAT_BGRA ? resource.scaledFrame->CopyOpaqueFrom(frame)
                                                                    : resource.scaledFrame->CopyFrom(frame);
}

void RuvoCaptureManager::LoadDwmApi() {
    m_dwm.module = win32::Module(L"dwmapi.dll");
    if (!m_dwm.module.Find("DwmIsCompositionEnabled", m_dwm.isCompositionEnabled) ||
        !m_dwm.module.Find("DwmEnableComposition", m_dwm.enableComposition)) {
        FreeDwmApi();
    }
}

bool RuvoCaptureManager::IsDwmCompositionEnabled() const {
    BOOL enabled = TRUE;
    if (m_dwm.module) {
        m_dwm.isCompositionEnabled(&enabled);
    }
    return enabled;
}

void RuvoCaptureManager::SetDwmComposition(bool enable) {
    if (m_dwm.module && IsDwmCompositionEnabled() != enable) {
        m_dwm.enableComposition(enable);
        NotifyDwmCompositionChange(true);
    }
}

void RuvoCaptureManager::RestoreDwmComposition() {
    if (m_dwm.module && IsDwmCompositionEnabled() != m_savedComposition) {
        NotifyDwmCompositionChange(m_savedComposition);
        m_dwm.enableComposition(m_savedComposition);
    }
}

void RuvoCaptureManager::NotifyCaptureError() const {
    m_settings->NotifyCaptureError(RUVO_ERROR_MAGNIFIER_FAILED);
}

void RuvoCaptureManager::NotifyDwmCompositionChange(bool state) const {
    m_settings->GetCallback(RuvoCallbackType::DwmCompositionChange)
        .Call<ruvo_screencapture_capture_dwm_composition_change_notify_func>(state);
}

bool RuvoCaptureManager::SaveBitmap(const char* path, const void* pixels, uint32_t width, uint32_t height) {
    return win32::SaveBmp(path, pixels, width, height);
}
