#pragma once

#include "tests/support/stand_ins/fault_switch.h"
#include "tests/support/stand_ins/stand_in.h"

namespace test {

// The controls of the stand-in for magnification.dll. For any thread.
struct MagnifierStandIn {
    // Knows the Mag functions by their names, and "CreateWindow" for the control.
    FaultSwitch faults;
    // The picture is all zero, as it is with some display drivers.
    std::atomic<bool> rendersBlank = false;
    // As a control may, it renders only this long after MagSetWindowSource has returned, on its own thread; 0 renders
    // before it returns.
    std::atomic<int> renderDelayMs = 0;
    // As a control may, it renders a rectangle only once it is asked for the next one, inside that request and before
    // rendering that one, which then waits in turn.
    std::atomic<bool> rendersOnNextRequest = false;
    // As a control may, it leaves so many of the next requests unrendered.
    std::atomic<int> requestsLeftUnrendered = 0;

    std::atomic<int> initialisations = 0;  // that MagUninitialize has not yet undone
    std::atomic<int> controls = 0;         // that exist now
    std::atomic<int> tiles = 0;            // rendered so far
    std::atomic<int> requests = 0;         // MagSetWindowSource calls so far
};

STAND_IN_API MagnifierStandIn* Magnifier();

// Runs the last scaling callback once more, unasked, with a grey picture of the last size.
STAND_IN_API void RepeatLastMagnifierCallback();

}  // namespace test
