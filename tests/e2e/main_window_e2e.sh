#!/usr/bin/env bash
# Starts the real program on a virtual display, finds its main window, checks its caption and
# size, closes it the way a user does and expects the program to end with status 0.
# Usage: main_window_e2e.sh PROGRAM SEND_CLOSE
set -uo pipefail
program=$1
send_close=$2

for tool in Xvfb xdotool xwininfo; do
    if ! command -v "$tool" >/dev/null; then
        echo "[  SKIPPED ] $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The program looks for its data beside itself; a copy in a folder of its own keeps this run
# away from the build's data and from anything left by another run.
cp "$program" "$work/qingsuo"

xvfb_pid=
program_pid=
finish() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAILED: $*"
    exit 1
}

# A display number nobody uses; Xvfb itself refuses one that is taken, so try the next.
for n in $(seq 140 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 100); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$xvfb_pid" 2>/dev/null && break
    xvfb_pid=
done
[ -n "$xvfb_pid" ] || fail "no virtual display could be started"

QINGSUO_UPDATE_HOST=127.0.0.1:9 "$work/qingsuo" >"$work/program.log" 2>&1 &
program_pid=$!

window=
for _ in $(seq 200); do
    window=$(xdotool search --name '^青梭$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.1
done
[ -n "$window" ] || fail "no window captioned 青梭 appeared"

[ "$(xdotool getwindowname "$window")" = "青梭" ] || fail "caption is '$(xdotool getwindowname "$window")'"
info=$(xwininfo -id "$window")
width=$(sed -n 's/^ *Width: //p' <<<"$info")
height=$(sed -n 's/^ *Height: //p' <<<"$info")
[ "$width" = 768 ] && [ "$height" = 520 ] || fail "client area is ${width}x${height}, not 768x520"
echo "window $window: 青梭, ${width}x${height}"

"$send_close" "$window" || fail "could not ask the window to close"
for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the program still runs 10 s after its window was closed"
wait "$program_pid"
status=$?
program_pid=
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "closed; the program ended with status 0"
