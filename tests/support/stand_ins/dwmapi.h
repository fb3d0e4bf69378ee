#pragma once

#include <windows.h>

#include <vector>

#include "tests/support/stand_ins/fault_switch.h"
#include "tests/support/stand_ins/stand_in.h"

// Controls the stand-in for dwmapi.dll. It draws nothing: it records what it is asked to show. For any thread.
namespace test {

// A registered thumbnail, as the updates so far have left it.
struct DwmThumbnail {
    HWND destination = nullptr;
    HWND source = nullptr;
    int updates = 0;
    RECT destinationRect{};
    RECT sourceRect{};
    BYTE opacity = 0;
    bool visible = false;
    bool clientAreaOnly = true;
};

struct DwmState {
    bool composition = true;
    std::vector<DwmThumbnail> thumbnails;  // oldest first
    int strayReleases = 0;                 // of handles that were not registered
};

STAND_IN_API void DwmStandInRead(DwmState& state);

// Composition on and switchable, nothing cloaked, no faults. Thumbnails stay.
STAND_IN_API void DwmStandInReset();
// From Windows 8 on it is not switchable: DwmEnableComposition succeeds and changes nothing.
STAND_IN_API void DwmStandInSetComposition(bool on, bool switchable = true);
// The window's DWMWA_CLOAKED.
STAND_IN_API void DwmStandInCloak(HWND window, DWORD reason);
// For DwmRegisterThumbnail, DwmQueryThumbnailSourceSize and DwmUpdateThumbnailProperties.
STAND_IN_API FaultSwitch* DwmStandInFaults();

inline DwmState Dwm() {
    DwmState state;
    DwmStandInRead(state);
    return state;
}

}  // namespace test
