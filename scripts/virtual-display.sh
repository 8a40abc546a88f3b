# The virtual display (Xvfb) that ./run and the end-to-end tests start when there is no usable
# one; sourced, so every starter runs the server with the same options.

# virtual_display_server [WIDTHxHEIGHT]
# Becomes the X server on a free display with a screen of that size (1024x768 unless given);
# once it accepts connections it writes the display number to descriptor 3, so starters running
# side by side never race for one. -noreset keeps it from resetting whenever its last client
# leaves: a program or xdotool connecting during that reset would be refused ("could not connect
# to display").
virtual_display_server() {
    exec Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset
}

# start_virtual_display NUMBER_FILE LOG_FILE
# Starts the server in the background (its process in xvfb_pid) and exports DISPLAY once it
# accepts connections; fails when it has not done so within a minute (a safety net: it is usually
# a matter of milliseconds, even on a busy machine).
start_virtual_display() {
    rm -f "$1"
    virtual_display_server 3>"$1" >"$2" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 600); do
        [ -s "$1" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$1" ] || return 1
    export DISPLAY=":$(tr -dc 0-9 <"$1")"
    rm -f "$1"
}
