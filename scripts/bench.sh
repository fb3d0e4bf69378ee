#!/usr/bin/env bash
# Usage: scripts/bench.sh [--quick] [memory|gdi|duplication|pacing|idle]...
# Builds the release DLL and the benchmark, and measures every figure beside its floor on a private desktop.
source "$(dirname "$0")/common.sh"

if [[ ${1:-} == --on-desktop ]]; then
    shift
    cd build/release/bin
    # The benchmark takes desktop duplication from the stand-in beside it.
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;d3d11=n,b" exec wine bench/ruvo_bench.exe "$@"
fi

scripts/build.sh release ruvo_bench
scripts/wine-session.sh scripts/bench.sh --on-desktop "$@"
