#!/usr/bin/env bash
# Usage: scripts/build.sh [release|checked] [target]...
# Builds a preset (release by default) into build/<preset>/, with programs and DLLs in its bin/.
source "$(dirname "$0")/common.sh"

preset=${1:-release}
targets=("${@:2}")

scripts/setup.sh
step "Configuring the $preset build" cmake --preset "$preset"
step "Compiling the $preset build" cmake --build --preset "$preset" --target "${targets[@]:-all}"
