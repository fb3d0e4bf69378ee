#!/usr/bin/env bash
# Usage: scripts/wine-session.sh [--two-monitors] command...
# Runs a command with a Windows desktop to itself: a private Xvfb, this checkout's Wine prefix and, where the kernel
# allows it, a network that has only loopback. All of it ends with the command.
#
# The primary monitor is 1920 x 1080. --two-monitors adds one of 1280 x 720 to its left, at negative coordinates.
caller=$PWD
source "$(dirname "$0")/common.sh"

if [[ -z ${RUVO_TEST_PRIVATE_NETWORK:-} ]]; then
    install_packages wine wine64 xvfb xauth x11-xserver-utils fonts-dejavu-core libgl1 libgl1-mesa-dri iproute2
    isolate=(unshare --net)
    ((EUID == 0)) || isolate+=(--map-current-user --keep-caps)
    if "${isolate[@]}" ip link set lo up 2>/dev/null; then
        cd "$caller"
        RUVO_TEST_PRIVATE_NETWORK=1 exec "${isolate[@]}" bash -c 'ip link set lo up && exec "$@"' - "$0" "$@"
    fi
    echo "warning: no private network here; tests that need one are skipped" >&2
fi

screen=1920x1080
if [[ ${1:-} == --two-monitors ]]; then
    screen=3200x1080
    shift
fi
(($#)) || fail "no command given"

export WINEPREFIX=$root/build/wine
export WINEDEBUG=${WINEDEBUG:--all}
# No offers to download Mono or Gecko, no menu entries, and a crash ends the program instead of opening the debugger.
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d'

mkdir -p build
exec {lock}>build/wine.lock
flock "$lock"

scratch=$(mktemp -d)
xvfb=
finish() {
    wineserver -k 2>/dev/null && wineserver -w || true
    [[ -z $xvfb ]] || { kill "$xvfb" && wait "$xvfb"; } 2>/dev/null || true
    rm -rf "$scratch"
}
trap finish EXIT

start_display() {
    local number
    mkfifo "$scratch/display"
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -noreset -nolisten tcp -nolisten unix \
        3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 {lock}>&- &
    xvfb=$!
    read -r -t 60 number <"$scratch/display" || fail "Xvfb did not start:"$'\n'"$(cat "$scratch/xvfb.log")"
    export DISPLAY=:$number
    if [[ $screen == 3200x1080 ]]; then
        xrandr --setmonitor '*right' 1920/508x1080/286+1280+0 screen >/dev/null
        xrandr --setmonitor left 1280/339x720/190+0+0 none >/dev/null
    fi
}

# Wine takes its monitors from the layout above and, there being no window manager, manages its windows itself.
create_prefix() {
    local driver='HKCU\Software\Wine\X11 Driver'
    rm -rf "$WINEPREFIX"
    wine wineboot --init &&
        wine winecfg -v win10 &&
        wine reg add "$driver" /v UseXRandR /d N /f &&
        wine reg add "$driver" /v UseXVidMode /d N /f &&
        wine reg add "$driver" /v Managed /d N /f &&
        wineserver -k && wineserver -w && touch "$WINEPREFIX/ready"
}

start_display
[[ -e $WINEPREFIX/ready ]] || step "Creating the Wine prefix" create_prefix

# Wine's own processes start here and stay, so that they do not inherit the output pipes of the first test: the
# server and the services, and the desktop process, which the first program that asks for the desktop window starts.
{ wineserver --persistent && wine wineboot && wine rundll32.exe user32.dll,GetDesktopWindow; } \
    </dev/null >/dev/null 2>&1 {lock}>&- || fail "Wine did not start"

cd "$caller"
"$@" {lock}>&-
