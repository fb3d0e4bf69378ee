#!/usr/bin/env bash
# Usage: scripts/under-load.sh [--minutes N] command...
# Runs the command while two processes per core spin, as on a host's machine that is busy with other work, and ends
# them with it, however it ends. The spinning stops after N minutes (30 by default) even if the command goes on.
source "$(dirname "$0")/common.sh"

minutes=30
if [[ ${1:-} == --minutes ]]; then
    minutes=$2
    shift 2
fi
(($#)) || fail "no command given"

spinners=()
stop_spinning() {
    ((${#spinners[@]})) || return 0
    kill "${spinners[@]}" 2>/dev/null || true
    wait "${spinners[@]}" 2>/dev/null || true
    spinners=()
}
trap stop_spinning EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

for ((i = 0; i < 2 * $(nproc); i++)); do
    # A spinner that outlives this script by accident still ends by itself.
    timeout "${minutes}m" bash -c 'while :; do :; done' &
    spinners+=($!)
done
echo "-- ${#spinners[@]} processes spin while: $*" >&2
status=0
"$@" || status=$?
exit "$status"
