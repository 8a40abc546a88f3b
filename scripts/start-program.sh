#!/usr/bin/env bash
# Starts build/qingsuo. Without a usable display it first starts a virtual one (Xvfb). Once the
# main window is up and has settled, saves a screenshot and prints its path; then keeps the
# program running until it ends or Ctrl+C.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/build/qingsuo"
shot="$root/build/screenshot-main.png"

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then export XDG_RUNTIME_DIR=/tmp/qingsuo-runtime-$(id -u); fi
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

[ -x "$program" ] || { echo "start-program: $program is not built (run ./run)"; exit 1; }

xvfb_pid=
program_pid=
clean_up() {
    trap - INT TERM EXIT
    if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

display_works() { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }

if ! display_works; then
    n=99
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 100); do
        display_works && break
        kill -0 "$xvfb_pid" 2>/dev/null || { echo "start-program: Xvfb did not start on $DISPLAY"; exit 1; }
        sleep 0.1
    done
    echo "start-program: no usable display; running on the virtual display $DISPLAY (Xvfb, 1024x768)"
fi

"$program" &
program_pid=$!

window=
for _ in $(seq 300); do
    window=$(xdotool search --name '青梭' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done

if [ -n "$window" ]; then
    sleep 1 # let the first paint and the start-up worker's first caption settle
    if [ -n "$xvfb_pid" ]; then
        import -window root "$shot"
    else
        import -window "$window" "$shot"
    fi
    echo "start-program: screenshot of the main window: $shot"
    echo "start-program: the program is running; Ctrl+C ends it"
else
    echo "start-program: the main window did not appear"
fi

status=0
wait "$program_pid" || status=$?
program_pid=
exit "$status"
