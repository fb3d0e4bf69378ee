#!/usr/bin/env bash
# Builds the library, opens a few programs on a private desktop, and runs the example host there. The frame that it
# saves ends up in build/demo.png.
source "$(dirname "$0")/common.sh"

bin=build/release/bin

if [[ ${1:-} == --on-desktop ]]; then
    read -r -t 120 _ < <(wine "$bin/demo_scene.exe" 'examples\capture_screen.c') || fail "the demo's programs did not open"
    wine "$bin/capture_screen.exe" build/demo.bmp || fail "the example host saved no frame"
    exit
fi

install_packages netpbm
scripts/build.sh release capture_screen demo_scene
scripts/wine-session.sh scripts/demo.sh --on-desktop
bmptopnm -quiet build/demo.bmp | pnmtopng >build/demo.png || fail "the frame could not be converted"
echo "The frame is in build/demo.png"
