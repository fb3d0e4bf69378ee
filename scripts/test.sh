#!/usr/bin/env bash
# Usage: scripts/test.sh [ctest argument]...
# Builds and runs every test in the checked build, then those that drive the DLL against the release build.
source "$(dirname "$0")/common.sh"

presets=(checked release)
for preset in "${presets[@]}"; do
    scripts/build.sh "$preset"
done

status=0
for preset in "${presets[@]}"; do
    ctest=(ctest --test-dir "build/$preset" --output-on-failure --parallel 4 "$@")
    echo "-- Testing the $preset build"
    scripts/wine-session.sh "${ctest[@]}" --label-exclude two-monitors || status=1
    if [[ $("${ctest[@]}" --label-regex two-monitors --show-only) != *"Total Tests: 0" ]]; then
        scripts/wine-session.sh --two-monitors "${ctest[@]}" --label-regex two-monitors || status=1
    fi
done
((status == 0)) || fail "some tests failed"
