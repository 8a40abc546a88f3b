#!/usr/bin/env bash
# Runs the suite under ThreadSanitizer: scripts/tsan.sh [ctest options...]
# Builds everything with -fsanitize=thread in build-tsan/ and runs ctest there (the options given
# go to ctest, e.g. -R window). Every report goes to build-tsan/tsan-reports/; at the end the
# reports are counted and sorted (see below), and each with a frame of ours is named by its first
# frame in our sources. Qt is not built with the sanitizer: our hand-offs through its event queue
# are annotated (core/handoff_annotations.h), and scripts/tsan.supp suppresses only races Qt has
# with itself. Exits non-zero when a test failed or any report has a frame of ours.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/setup.sh

build=build-tsan
echo "== build ($build)"
# Build-time helpers (the icon renderer) run instrumented too; a race Qt has with itself there
# must not fail the build with the sanitizer's exit code.
TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp exitcode=0" \
    scripts/build.sh $build -DQINGSUO_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo

reports=$root/$build/tsan-reports
rm -rf "$reports"
mkdir -p "$reports"
# Reports go to files (one per process), so a test's own output stays readable and none is lost
# when ctest keeps only a failing test's output. They do not fail the tests themselves: Qt's own
# reports would fail nearly every one; the sorting below decides.
export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp log_path=$reports/report exitcode=0 second_deadlock_stack=1 history_size=4"
echo "== tests under ThreadSanitizer"
status=0
(cd $build && ctest --output-on-failure -j "$(nproc)" --timeout 1200 "$@") || status=1

# Sorting the reports. The sanitizer shows a frame of an uninstrumented library only where that
# library called one of its interceptors (malloc, free, memcpy, a lock), and below it the stack
# goes on with whoever called into the library: our main, a test body. So a report is sorted by
# the frames that make its racing accesses: one made in our code (our programs, the standard
# templates compiled into them) gives it a frame of ours; both made inside Qt's libraries (or
# GLib, D-Bus and xcb, which Qt's event loop and platform plugins run) make it Qt's own; both made
# inside another library (the test servers' cpp-httplib) make it that library's own.
summary=$(cat "$reports"/report.* 2>/dev/null | awk -v root="$root/" '
    function finish() {
        total++
        sub(/ \(pid=[0-9]+\)/, "", title)
        if (ours) { withOurs++; print "OURS " title " -- first frame of ours: " first }
        else if (other) { inOther++; print "OTHER" accessors }
        else print "QT" accessors
    }
    # The library a frame lies in: "(libQt6Gui.so.6+0x53480d)" at the end of its line.
    function module(line, n, parts) {
        n = split(line, parts, "(")
        if (parts[n] !~ /\+0x/) return "?"
        sub(/\+0x.*/, "", parts[n])
        return parts[n]
    }
    /^==================$/ { if (inReport) finish(); inReport = 0; next }
    /^WARNING: ThreadSanitizer:/ {
        inReport = 1; title = $0; ours = 0; other = 0; first = ""; accessors = ""; access = 0; next
    }
    !inReport { next }
    /^  (Read|Write|Previous|Atomic)/ { access = 1; next }
    /^  [A-Z]/ { access = 0 }
    /^ *#[0-9]+ / {
        if (first == "" && index($0, root) > 0) { first = $0; sub(/^ *#[0-9]+ /, "", first); sub(/ \(.*\)$/, "", first) }
        if (!access || $0 ~ /libsanitizer|\(libtsan/) next
        m = module($0)
        if (m !~ /\.so/) ours = 1
        else if (m !~ /^lib(Qt6|glib|gobject|gio|dbus|xcb)/) other = 1
        accessors = accessors " " m
        access = 0
    }
    END { if (inReport) finish(); printf "TOTAL %d %d %d\n", total, withOurs, inOther }')
read -r _ total ours other <<<"$(grep '^TOTAL' <<<"$summary")"
echo "== ThreadSanitizer: $total reports; $ours with a frame of ours, $((total - ours - other)) wholly" \
    "inside Qt's libraries, $other wholly inside other libraries"
grep '^OURS ' <<<"$summary" | cut -c6- | sort | uniq -c | sort -rn | head -n 40 || true
grep '^QT \|^OTHER ' <<<"$summary" | sed 's/^QT /inside Qt, accesses made in /; s/^OTHER /inside a library, accesses made in /' |
    sort | uniq -c | sort -rn | head -n 10 || true
[ "$ours" -eq 0 ] || status=1
[ "$total" -eq 0 ] || echo "(the reports are in $reports/)"
exit $status
