#pragma once

#include <windows.h>

#include <dxgi.h>

#include <atomic>

#include "tests/support/stand_ins/fault_switch.h"
#include "tests/support/stand_ins/stand_in.h"
#include "tests/support/test_window.h"

// The stand-in for d3d11.dll, with desktop duplication and the classes of Windows.Graphics.Capture. Its pictures are
// four coloured quarters of the real size of a monitor or window, and have nothing to do with what the screen shows.
// A program finds the capture classes only after ruvo_use_capture_classes. All of this is for any thread.
namespace test {

// An output that the adapter has besides, and ahead of, the real monitors. It is always grey.
inline constexpr wchar_t kExtraOutput[] = L"\\\\.\\EXTRA";
inline constexpr SIZE kExtraOutputSize{64, 48};

struct Direct3DControl {
    // Asked with a function's name, or for QueryInterface with the interface's.
    FaultSwitch faults;

    // The rows of a staging texture made from now on: so many pixels of magenta behind each, below 0 fewer pixels than
    // the texture is wide, and then, as drivers do, the row padded to a multiple of so many bytes.
    std::atomic<int> rowPadding = 8;
    std::atomic<int> rowAlignment = 1;
    std::atomic<DXGI_MODE_ROTATION> rotation = DXGI_MODE_ROTATION_IDENTITY;  // a change ends every duplication
    std::atomic<bool> desktopKeepsChanging = false;  // every acquisition finds a new image, the same one again
    // As on Windows, an acquisition without a new image may still succeed, for a move of the pointer alone: with a
    // LastPresentTime and AccumulatedFrames of 0, and a texture that is no desktop.
    std::atomic<bool> pointerMoves = false;
    // As on Windows, a new duplication's first so many acquisitions succeed without an image, as pointerMoves does.
    std::atomic<int> acquisitionsBeforeImage = 0;
    // As on Windows, DuplicateOutput answers this while it is not S_OK: E_ACCESSDENIED while the secure desktop shows
    // (which also ends every duplication), DXGI_ERROR_NOT_CURRENTLY_AVAILABLE while other programs hold all that the
    // system allows.
    std::atomic<HRESULT> duplicationRefusal = S_OK;
    // A pool's buffer is filled again as soon as it is free. Otherwise, as on Windows, a frame comes only when what is
    // captured changes, also after the pool has been re-created.
    std::atomic<bool> captureKeepsChanging = false;
    std::atomic<bool> hasCaptureContract = true;
    std::atomic<bool> hasCursorProperty = true;
    std::atomic<bool> raisesSpuriousEvents = false;  // FrameArrived comes again once its frame is taken
    // As on Windows, a session's first frame comes only this long after StartCapture, through the starting thread's
    // messages; 0 sends it at once.
    std::atomic<int> firstFrameDelayMs = 0;

    // What has happened since the last reset.
    std::atomic<int> devicesCreated = 0;
    std::atomic<int> texturesCreated = 0;
    std::atomic<int> outputSearches = 0;
    std::atomic<int> duplicationAttempts = 0;
    std::atomic<int> acquisitionAttempts = 0;
    std::atomic<int> acquisitions = 0;  // that gave an image
    std::atomic<int> acquisitionsWithoutImage = 0;
    std::atomic<int> copies = 0;
    std::atomic<int> maps = 0;
    std::atomic<int> windowItemRequests = 0;
    std::atomic<int> sessionsStarted = 0;
    std::atomic<bool> cursorCaptured = true;            // by the session last made
    std::atomic<int> sessionsEndedOnAnotherThread = 0;  // than the one that started them
    // Calls that break the platform's rules. Each is also described on the standard error stream.
    std::atomic<int> misuses = 0;

    // What there is now.
    std::atomic<int> liveObjects = 0;
    std::atomic<int> runningSessions = 0;
    std::atomic<int> eventHandlers = 0;  // references held to the caller's
};

}  // namespace test

STAND_IN_API test::Direct3DControl* Direct3DStandIn();
// Puts the switches, the history and the pictures back to how they began. Call it while no object is alive.
STAND_IN_API void ResetDirect3DStandIn();

// Changes the desktop that duplication sees, which at first has kFourColors and is still.
STAND_IN_API void ShowOnDuplicatedDesktop(const test::Quarters& colors);
// Ends every duplication, as a change of display mode or of desktop does.
STAND_IN_API void LoseDuplicationAccess();
// Removes every device, as a reset of the driver does.
STAND_IN_API void RemoveDirect3DDevices();

// Changes what Windows.Graphics.Capture sees of the window, or with null of the monitors, and sends a frame of the size
// that it now has. At first everything has kFourColors.
STAND_IN_API void ShowInGraphicsCapture(HWND window, const test::Quarters& colors);
// Raises Closed on the item of every running session, which sends no more frames.
STAND_IN_API void CloseGraphicsCaptureItems();
