#!/usr/bin/env bash
# Configures and builds one build folder: scripts/build.sh DIR [cmake options...]
# BUILD_TARGETS (space-separated) limits the build to those targets.
set -euo pipefail
dir=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
log="$root/$dir.log"
cmake -S "$root" -B "$root/$dir" "$@" >"$log" 2>&1 || { cat "$log"; exit 1; }
targets=()
for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
if ! cmake --build "$root/$dir" -j "$(nproc)" "${targets[@]}" >>"$log" 2>&1; then
    grep -E 'error|Error|warning' "$log" | head -n 60
    echo "build failed; the whole log is $log"
    exit 1
fi
grep -E 'warning:' "$log" | head -n 20 || true
