#!/usr/bin/env bash
# Fuzzes every parser: scripts/fuzz.sh [--merge] SECONDS [TARGET...]
# Builds the fuzz targets of fuzz/ with clang's libFuzzer under AddressSanitizer and UBSan in
# build-fuzz/, then runs each (or the ones named) for SECONDS, starting from its corpus and its
# kept crashers with its dictionary. Prints each target's name, executions, rate (executions a
# second, as libFuzzer averages them over the run) and edges reached; exits non-zero
# when any target crashed or broke a property, and names the input it left in
# build-fuzz/crashes/TARGET/ (keep it in fuzz/crashers/TARGET/ once the fault is fixed).
# What a run finds is kept in build-fuzz/found/TARGET/; --merge adds to fuzz/corpus/TARGET only
# the inputs among those that reach code (edges) the corpus does not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

merge=0
if [ "${1:-}" = --merge ]; then
    merge=1
    shift
fi
seconds=${1:?usage: scripts/fuzz.sh [--merge] SECONDS [TARGET...]}
shift
all=$(sed -nE 's/^qingsuo_fuzz_target\(([a-z_]+) .*/\1/p' fuzz/CMakeLists.txt)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || read -r -a targets <<<"$(echo $all)"

source scripts/setup.sh

build=build-fuzz
build_targets=""
for t in "${targets[@]}"; do
    grep -qx "$t" <<<"$all" || { echo "fuzz: no target $t (there are: $(echo $all))"; exit 2; }
    build_targets+=" fuzz_$t"
done
echo "== build ($build)"
CC=clang CXX=clang++ BUILD_TARGETS="$build_targets" scripts/build.sh $build -DQINGSUO_FUZZ=ON \
    -DQINGSUO_TESTS=OFF -DQINGSUO_TOOLS=OFF -DQINGSUO_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
    found=$build/found/$t
    crashes=$build/crashes/$t
    mkdir -p "$found" "$crashes"
    inputs=("$found" fuzz/corpus/$t)
    [ -d fuzz/crashers/$t ] && inputs+=(fuzz/crashers/$t)
    log=$build/fuzz-$t.log
    # One job, so the figures are one process's; the limits keep a slow input from stalling it.
    if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
        -dict=fuzz/dict/$t.dict -artifact_prefix="$crashes/" -print_final_stats=1 \
        "${inputs[@]}" >"$log" 2>&1; then
        result=ok
    else
        result="FAILED (see $log; the input is in $crashes/)"
        status=1
    fi
    runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log" | tail -n 1)
    rate=$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+)/\1/p' "$log" | tail -n 1)
    coverage=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | cut -d' ' -f2)
    printf '%-12s %12s executions  %7s/s  %6s edges  %s\n' "$t" "${runs:-?}" "${rate:-?}" "${coverage:-?}" "$result"
    if [ $merge -eq 1 ] && [ "$result" = ok ]; then
        before=$(find fuzz/corpus/$t -type f | wc -l)
        # Edges alone decide, not how often each is hit, so the corpus stays small.
        "$build/fuzz/fuzz_$t" -merge=1 -use_counters=0 fuzz/corpus/$t "$found" >"$build/merge-$t.log" 2>&1
        echo "             corpus: $before -> $(find fuzz/corpus/$t -type f | wc -l) inputs"
    fi
done
exit $status
