#!/usr/bin/env bash
# Starts the real program on a virtual display beside the local services, finds its main window,
# checks its caption and size, closes it the way a user does and expects the program to end
# with status 0.
# Usage: main_window_e2e.sh PROGRAM SEND_CLOSE SERVICES
# Every wait below is for a state (a ready file, a window, the program's end); the counts are
# safety nets generous enough for a machine whose cores are busy with other work.
set -uo pipefail
# shellcheck source=scripts/virtual-display.sh
. "$(dirname "$0")/../../scripts/virtual-display.sh"
program=$1
send_close=$2
services=$3

for tool in Xvfb xdotool xwininfo xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "[  SKIPPED ] $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The program looks for its data beside itself; a copy in a folder of its own keeps this run
# away from the build's data and from anything left by another run. A catalogue part already
# there means no archive download, so the caption stays the program's name.
mkdir -p "$work/res" "$work/catalogue"
cp "$program" "$work/qingsuo"
echo placeholder >"$work/res/1.ini"
for part in key 1 2 3; do echo placeholder >"$work/catalogue/$part.ini"; done

xvfb_pid=
program_pid=
services_pid=
finish() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$services_pid" ] && kill "$services_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAILED: $*"
    for log in "$work"/program.log "$work"/services.log "$work"/xvfb.log; do
        [ -s "$log" ] && { echo "--- ${log##*/}:"; tail -n 20 "$log"; }
    done
    exit 1
}

start_virtual_display "$work/display" "$work/xvfb.log" || fail "no virtual display could be started"

# The update server must answer the version gate, or its message box would hold the program.
"$services" --catalogue "$work/catalogue" --update-port 0 --share-port 0 --torrent-port 0 \
    --ready-file "$work/ready" >"$work/services.log" 2>&1 &
services_pid=$!
for _ in $(seq 600); do
    [ -s "$work/ready" ] && break
    kill -0 "$services_pid" 2>/dev/null || fail "the local services did not start"
    sleep 0.1
done
[ -s "$work/ready" ] || fail "the local services did not get ready"
update_host=$(sed -n 's/.*update=\([^ ]*\).*/\1/p' "$work/ready")

QINGSUO_UPDATE_HOST=$update_host "$work/qingsuo" >"$work/program.log" 2>&1 &
program_pid=$!

window=
for _ in $(seq 600); do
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

# A fixed frame: the window manager is told the least and the most size are both 768x520, and
# the decorations it may draw include a minimise button but no maximise button.
hints=$(xprop -id "$window" WM_NORMAL_HINTS _MOTIF_WM_HINTS)
grep -q "minimum size: 768 by 520" <<<"$hints" || fail "no minimum size of 768x520: $hints"
grep -q "maximum size: 768 by 520" <<<"$hints" || fail "no maximum size of 768x520: $hints"
decorations=$(sed -n 's/^_MOTIF_WM_HINTS.* = [^,]*, [^,]*, \([^,]*\),.*/\1/p' <<<"$hints")
[ -n "$decorations" ] || fail "no decoration hints: $hints"
(( (decorations & 0x20) != 0 )) || fail "no minimise button among the decorations ($decorations)"
(( (decorations & 0x40) == 0 )) || fail "a maximise button among the decorations ($decorations)"
echo "window $window: 青梭, ${width}x${height}, fixed size, no maximise button"

"$send_close" "$window" || fail "could not ask the window to close"
for _ in $(seq 600); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the program still runs a minute after its window was closed"
wait "$program_pid"
status=$?
program_pid=
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "closed; the program ended with status 0"
