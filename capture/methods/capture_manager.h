#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "capture/control/capture_settings.h"
#include "capture/methods/capture_dxgi.h"
#include "capture/methods/capture_gdi.h"
#include "capture/methods/capture_magnifier.h"
#include "capture/methods/capture_remote.h"
#include "capture/methods/capture_surface.h"
#include "capture/methods/capture_wgc.h"
#include "capture/methods/cursor_patch.h"
#include "capture/win32/module.h"

// The settings that turn a captured picture into the delivered one, apart from those that its surface is built for.
struct OutputSettings {
    bool operator==(const OutputSettings&) const = default;

    LONG width = 0;
    LONG height = 0;
    uint32_t resolutionMode = 0;
};

// What the manager keeps for one target from tick to tick.
struct CaptureTargetResource {
    std::unique_ptr<CaptureSurface> surface = std::make_unique<CaptureSurface>();
    // A window's last frame must outlive a capture that fails, as one does when the window is just being minimised.
    // So while that frame is a surface's own pixels, the window is captured into two surfaces by turns.
    std::unique_ptr<CaptureSurface> spare;
    std::shared_ptr<RuvoVideoFrame> scaledFrame;

    std::shared_ptr<RuvoVideoFrame> lastFrame;  // the one last handed to the provider
    HWND window = nullptr;                      // whose picture that is; null for the screen's
    std::string_view method;                    // that last captured the target
    bool untouched = false;  // the surface still holds just what that method gave: in its pixels, or in its image alone
    bool imageAlone = false;  // the method's last picture went straight into the frame's image, not into its pixels
    bool opaqueWhenUnscaled = false;       // the pixels still lack their alpha, which scaling gives to its copy instead
    std::optional<OutputSettings> output;  // that the last frame was made for; none when scaling failed
    win32::LatePrint latePrint;            // the window's print that outlasted its tick, for the next to take
    bool repeating = false;                // the last frame stands in for the target's picture, as told in the log
};

// One capture pass: for each target it prepares a surface, captures with the first method that works, draws the
// overlays, scales and converts.
//
// Construction, destruction, LoadDwmApi and FreeDwmApi belong to the API thread while no capture runs, and all the rest
// to the capture thread.
class RuvoCaptureManager {
public:
    explicit RuvoCaptureManager(RuvoCaptureSettings* settings);

    void LoadDwmApi();
    void FreeDwmApi() { m_dwm = {}; }

    void Start();
    void Stop();
    // The capture thread's last call: gives back what no other thread may.
    void LeaveThread() { m_wgc.LeaveThread(); }

    // A frame for every target, valid until the next call; one without data tells of a failure.
    RuvoCaptureFrameMap Capture();

    // For diagnosis: writes top-down BGRA pixels as a BMP file.
    static bool SaveBitmap(const char* path, const void* pixels, uint32_t width, uint32_t height);

private:
    using FramePtr = std::shared_ptr<RuvoVideoFrame>;

    struct Captured {
        std::string_view method;  // the name of the one that has the picture; empty when none has
        bool changed = true;      // false when the surface held that picture already
        // Converted straight into the frame's image with its overlays, which leaves the frame's pixels behind.
        bool finished = false;
        bool overlaid = false;  // when finished: whether anything was drawn over the picture
        bool late = false;      // the window did not answer in time, and its last frame stands in for the picture
    };

    // Both entry points, or neither.
    struct DwmApi {
        win32::Module module;
        HRESULT(WINAPI* isCompositionEnabled)(BOOL*) = nullptr;
        HRESULT(WINAPI* enableComposition)(UINT) = nullptr;
    };

    // Each of these gives null when there is no picture. CaptureTarget brings the configuration's composition state up
    // to date.
    FramePtr CaptureTarget(RuvoCaptureConfig& config, CaptureTargetResource& resource);
    FramePtr RepeatLastFrame(const RuvoCaptureConfig& config, CaptureTargetResource& resource);
    FramePtr FinishFrame(const RuvoCaptureConfig& config, CaptureTargetResource& resource, bool converted);
    static FramePtr MakeEmptyFrame(uint32_t code);

    // Makes the resource's surface fit the configuration, without touching its last frame.
    static bool AllocResource(const RuvoCaptureConfig& config, CaptureTargetResource& resource);
    // Gives back the device contexts and the bitmap of the surface that is to be captured into; a last frame on the
    // spare surface keeps its pixels.
    static void FreeResource(CaptureTargetResource& resource);
    Captured CapturePixels(const RuvoCaptureConfig& config, CaptureTargetResource& resource);
    bool CaptureWithWgc(const RuvoCaptureConfig& config, uint8_t* pixels);
    std::optional<Captured> CaptureWithDxgi(const RuvoCaptureConfig& config, const CaptureTargetResource& resource);
    // Whether a duplicated picture may go straight into the frame's image: the frame is YUV, unscaled, has no desktop
    // edge to cover, and its one overlay is the cursor.
    bool MayConvertStraight(const RuvoVideoFrame& frame) const;
    bool CaptureWithMagnifier(const RuvoCaptureConfig& config, const CaptureSurface& surface);
    RuvoCaptureGDI::Result CaptureWithGdi(const RuvoCaptureConfig& config, CaptureTargetResource& resource);
    // False when there was nothing to draw.
    bool DrawOverlays(const RuvoCaptureConfig& config, const CaptureTargetResource& resource);
    // Sets the resource's scaled frame, or drops it when no resolution is set. False when scaling failed.
    bool ScaleFrame(const RuvoCaptureConfig& config, CaptureTargetResource& resource);
    OutputSettings GetOutputSettings() const;
    // The configuration of a surface of the output resolution.
    RuvoCaptureConfig OutputConfig(const RuvoCaptureConfig& config) const;

    bool IsDwmCompositionEnabled() const;
    void SetDwmComposition(bool enable);
    void RestoreDwmComposition();
    void NotifyDwmCompositionChange(bool state) const;
    // Tells the host that the Magnification API failed; the pass goes on without it.
    void NotifyCaptureError() const;

    RuvoCaptureSettings* const m_settings;
    RuvoCaptureDXGI m_dxgi;
    CursorPatch m_cursorPatch;
    CursorQuery m_cursorQuery;
    RuvoCaptureMagnifier m_magnifier{m_settings};
    RuvoCaptureRemote m_remote;
    RuvoCaptureWGC m_wgc;
    bool m_ringDrawn = false;  // into a target of this pass, whose end advances the ring a step
    std::map<RuvoTargetKey, CaptureTargetResource> m_resources;
    std::unique_ptr<CaptureSurface> m_scaling;  // all targets are scaled through it in turn

    DwmApi m_dwm;
    bool m_savedComposition = true;
};
