#!/usr/bin/env bash
# Usage: scripts/format.sh [--check]
# Formats every C and C++ file, or with --check only says which are not formatted.
source "$(dirname "$0")/common.sh"

install_packages clang-format git

mode=(-i)
[[ ${1:-} != --check ]] || mode=(--dry-run --Werror)
git ls-files -z --cached --others --exclude-standard '*.c' '*.cpp' '*.h' |
    xargs -0 -r -n 20 -P "$(nproc)" clang-format "${mode[@]}" || fail "the formatting is off; run scripts/format.sh"
