#pragma once

#include <windows.h>

#include <magnification.h>

#include <future>
#include <thread>
#include <vector>

#include "capture/control/capture_config.h"
#include "capture/methods/retry_back_off.h"
#include "capture/win32/module.h"

class RuvoCaptureSettings;

// Captures a rectangle of the desktop without the excluded windows: a hidden magnifier control renders it through a
// filter list, and hands the pixels to its scaling callback. The control lives on a thread of its own, from the first
// capture until this object goes.
//
// CanUse and GetFrame belong to the capture thread. Only one object of the process may capture at a time.
class RuvoCaptureMagnifier {
public:
    explicit RuvoCaptureMagnifier(const RuvoCaptureSettings* settings);
    ~RuvoCaptureMagnifier() { Stop(); }

    bool CanUse(const RuvoCaptureConfig& config) const;

    // Fills the configuration's width x height BGRA pixels; what the magnifier leaves blank is zero. A failure may
    // have overwritten them too. When the very first picture is blank or refused, the method is not offered again. A
    // control that renders late is waited for, within bounds; one that keeps missing, as it does while the workstation
    // is locked or the compositor restarts, is given up for a back-off and then made anew, and in between this fails
    // at once.
    bool GetFrame(uint8_t* data, const RuvoCaptureConfig& config);

    // Equal tiles no larger than the primary screen, column by column. The few pixels that the division leaves over at
    // the right and the bottom belong to none.
    static std::vector<RECT> CaptureTiles(const RECT& captureRect, const RECT& primaryRect);

private:
    enum class State { Untried, Working, Broken };
    enum class Rendering {
        Delivered,  // every tile was rendered, and some had a picture
        Blank,      // every tile was rendered, and blank
        Missed,     // some tile was not rendered in time
        Refused,    // the control did not take the capture
    };

    using Callback = BOOL(CALLBACK*)(HWND, void*, MAGIMAGEHEADER, void*, MAGIMAGEHEADER, RECT, RECT, HRGN);

    // All entry points, or none.
    struct Api {
        win32::Module module;
        BOOL(WINAPI* initialize)() = nullptr;
        BOOL(WINAPI* uninitialize)() = nullptr;
        BOOL(WINAPI* setWindowSource)(HWND, RECT) = nullptr;
        BOOL(WINAPI* setImageScalingCallback)(HWND, Callback) = nullptr;
        BOOL(WINAPI* setWindowFilterList)(HWND, DWORD mode, int count, HWND*) = nullptr;
    };

    // What the magnifier thread reports once it has started. Without a control the thread is ending.
    struct Windows {
        DWORD threadId = 0;
        HWND host = nullptr;
        HWND control = nullptr;
    };

    bool InitMagLibrary();
    void FreeMagLibrary() { m_api = {}; }

    bool InitMagnifier(const RuvoCaptureConfig& config);
    bool HasLivingControl() const;
    void Stop();
    void ThreadProc(std::promise<Windows> ready) const;
    void WindowLoop(const std::wstring& className, std::promise<Windows>& ready) const;

    Rendering Render(uint8_t* data, const RuvoCaptureConfig& config);
    bool ResizeWindows(const RECT& tile);
    static BOOL CALLBACK ScalingCallback(HWND window, void* source, MAGIMAGEHEADER sourceHeader, void* destination,
                                         MAGIMAGEHEADER destinationHeader, RECT unclipped, RECT clipped, HRGN dirty);

    const RuvoCaptureSettings* const m_settings;
    Api m_api;
    std::thread m_thread;
    Windows m_windows;
    RECT m_sizedFor{};  // a tile of the windows' size
    State m_state = State::Untried;
    uint32_t m_missedRenders = 0;  // captures in a row of which some tile was not rendered in time
    RetryBackOff m_outage;         // of a control that keeps missing
};
