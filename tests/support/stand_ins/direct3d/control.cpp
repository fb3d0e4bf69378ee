#include "tests/support/stand_ins/direct3d/control.h"

#include <memory>

#include "tests/support/stand_ins/direct3d/device.h"

test::Direct3DControl* Direct3DStandIn() {
    static test::Direct3DControl control;
    return &control;
}

void ResetDirect3DStandIn() {
    const auto lock = stand_in::Lock();
    std::construct_at(Direct3DStandIn());
    ShowOnDuplicatedDesktop(test::kFourColors);
    stand_in::ForgetCapturedColors();
}
