#!/usr/bin/env bash
# Starts the whole program on this machine: the local services (build/qingsuo-services) serving a
# sample catalogue, and a copy of build/qingsuo in its own program folder (build/run-program)
# pointed at them. The first start finds no catalogue there and downloads, unpacks and loads it,
# as a user's would; later starts keep what was unpacked. Without a usable display it first
# starts a virtual one (Xvfb). The services' torrent sites B and C are defined as two more
# torrent sources. The captions of the start are printed as they change; once the
# window has settled a screenshot is saved. Ending the program (or Ctrl+C) ends the services.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
built="$root/build/qingsuo"
shot="$root/build/screenshot-main.png"
run_dir="$root/build/run-program"
program="$run_dir/qingsuo"
services_dir="$root/build/run-services"
catalogue="$services_dir/catalogue"

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then export XDG_RUNTIME_DIR=/tmp/qingsuo-runtime-$(id -u); fi
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

for tool in "$built" "$root/build/qingsuo-services" "$root/build/qingsuo-datafile"; do
    [ -x "$tool" ] || { echo "start-program: $tool is not built (run ./run)"; exit 1; }
done

xvfb_pid=
program_pid=
services_pid=
clean_up() {
    trap - INT TERM EXIT
    if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    if [ -n "$services_pid" ]; then
        kill "$services_pid" 2>/dev/null || true
        wait "$services_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# shellcheck source=scripts/virtual-display.sh
. "$root/scripts/virtual-display.sh"

display_works() { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }

if ! display_works; then
    start_virtual_display "$XDG_RUNTIME_DIR/qingsuo-display.$$" /dev/null ||
        { echo "start-program: Xvfb did not start"; exit 1; }
    echo "start-program: no usable display; running on the virtual display $DISPLAY (Xvfb, 1024x768)"
fi

# The services' catalogue: made once, then served as Y1.zip at every start.
if [ ! -f "$catalogue/1.ini" ]; then
    echo "start-program: making a sample catalogue of 20000 records in $catalogue"
    "$root/build/qingsuo-datafile" sample --records 20000 "$catalogue" >/dev/null
fi

# The program folder: a fresh copy of the program beside whatever an earlier start unpacked.
# The category list ships with the program; the catalogue itself comes from the archive.
mkdir -p "$run_dir/res"
cp "$built" "$program"
[ -f "$run_dir/res/key.ini" ] || cp "$catalogue/key.ini" "$run_dir/res/key.ini"
if [ -f "$run_dir/res/1.ini" ]; then
    echo "start-program: $run_dir/res holds the catalogue of an earlier start; it is kept"
    echo "start-program: (remove $run_dir to see the first start again)"
fi

rm -f "$services_dir/ready"
# The archive is spread over about four seconds so the percentage can be watched climbing.
"$root/build/qingsuo-services" --catalogue "$catalogue" --ca-out "$services_dir/ca.pem" \
    --ready-file "$services_dir/ready" --archive-seconds 4 >"$services_dir/services.log" 2>&1 &
services_pid=$!
for _ in $(seq 200); do
    [ -f "$services_dir/ready" ] && break
    kill -0 "$services_pid" 2>/dev/null || { cat "$services_dir/services.log"; exit 1; }
    sleep 0.05
done
[ -f "$services_dir/ready" ] || { echo "start-program: the local services did not start"; exit 1; }
ready=$(cat "$services_dir/ready")
echo "start-program: local services $ready"
host_of() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$ready"; }
export QINGSUO_UPDATE_HOST=$(host_of update)
export QINGSUO_SHARE_HOST=$(host_of share)
export QINGSUO_TORRENT_HOST=$(host_of torrent)
export QINGSUO_CA_FILE="$services_dir/ca.pem"

# Two more torrent sources beside the built-in site: the services' sites B and C, defined by
# dist/sources/ with the ports the services took, in a configuration folder of the program's own
# (build/run-program/config/qingsuo/sources); the back-off state goes beside it.
sources="$run_dir/config/qingsuo/sources"
mkdir -p "$sources"
for site in site-b site-c; do
    sed -e "s/127\.0\.0\.1:18445/$(host_of site-b)/g" \
        -e "s/127\.0\.0\.1:18446/$(host_of site-c)/g" \
        -e "s/127\.0\.0\.1:18447/$(host_of site-c-refusing)/g" \
        "$root/dist/sources/$site.json" >"$sources/$site.json"
done
export XDG_CONFIG_HOME="$run_dir/config"
export XDG_STATE_HOME="$run_dir/state"
echo "start-program: torrent sources beside the built-in site: $sources/site-b.json, site-c.json"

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
    # The captions of the start as they change, until the catalogue is in place.
    last=
    for _ in $(seq 1200); do
        caption=$(xdotool getwindowname "$window" 2>/dev/null || true)
        [ -z "$caption" ] && break
        if [ "$caption" != "$last" ]; then
            echo "start-program: caption: $caption"
            last=$caption
        fi
        [ "$caption" = "青梭" ] && [ -f "$run_dir/res/1.ini" ] && [ ! -f "$run_dir/res/Y1.zip" ] && break
        sleep 0.1
    done
    sleep 1 # let the first paint settle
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
