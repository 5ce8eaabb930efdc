#!/usr/bin/env bash
# Runs a command on a fresh X server (Xvfb) with a window manager (openbox), as the xcb
# platform sees it, and removes both however the command ends.
#   tests/window/under_x.sh WIDTHxHEIGHT command args...
# Exit status 77 (skipped) when Xvfb or openbox is missing, except under CI.
set -uo pipefail
size=${1:?WIDTHxHEIGHT}
shift
for tool in Xvfb openbox; do
    if ! command -v "$tool" >/dev/null; then
        [ "${CI:-}" = true ] && { echo "$tool is not installed" >&2; exit 1; }
        echo "$tool is not installed: skipped" >&2
        exit 77
    fi
done
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
QT_QPA_PLATFORM=xcb "$@"
