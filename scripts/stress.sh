#!/usr/bin/env bash
# Usage: scripts/stress.sh [stress option]...
# Builds the release build and runs the stress program against its DLL, as long as the options say:
#   scripts/stress.sh --seconds 600      ten minutes
#   scripts/stress.sh --frames 100000    until so many frames have been delivered
#   scripts/stress.sh --cycles 500       until so many cycles of init, start, stop and uninit have run
# --threads sets the number of calling threads, --seed replays a run whose seed a failure printed.
source "$(dirname "$0")/common.sh"

scripts/build.sh release
cd build/release/bin
# The stand-ins beside the program take the place of what Wine lacks.
exec "$root/scripts/wine-session.sh" bash -c \
    'WINEDLLOVERRIDES="$WINEDLLOVERRIDES;dwmapi,magnification,d3d11,coremessaging=n,b" exec wine stress/stress.exe "$@"' \
    - "$@"
