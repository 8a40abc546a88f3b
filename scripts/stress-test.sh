#!/usr/bin/env bash
# Runs the end-to-end tests ROUNDS times (3 unless given) while stress-ng keeps every core busy,
# as other builds on a shared machine do: scripts/stress-test.sh [ROUNDS]
# The end-to-end tests are those of the ctest label "e2e": every test program made with
# qingsuo_add_desktop_test (tests/e2e/CMakeLists.txt) and the ones given the label by hand (the
# in-process first starts, the program's start-up, the main window script). Builds the plain
# build first (scripts/build.sh build). Prints each round's tests, failures and time, then the
# whole; exits non-zero when any round failed. Each round's ctest output stays in
# build/stress-test/round-N.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

rounds=${1:-3}
if ! [[ $rounds =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/stress-test.sh [ROUNDS]" >&2
    exit 2
fi

source scripts/setup.sh

echo "== build (build)"
scripts/build.sh build

cores=$(nproc)
logs=build/stress-test
mkdir -p "$logs"

# One CPU worker per core at the tests' own priority: the tests get a share of the cores, never
# one of their own.
stress-ng --cpu "$cores" --quiet >"$logs/stress-ng.log" 2>&1 &
load=$!
stop_load() {
    kill "$load" 2>/dev/null || true
    wait "$load" 2>/dev/null || true
}
trap stop_load EXIT
echo "== load: stress-ng --cpu $cores (pid $load)"

failed_rounds=0
all_tests=0
all_failures=0
start=$(date +%s)
for round in $(seq "$rounds"); do
    log=$logs/round-$round.log
    began=$(date +%s)
    status=0
    (cd build && ctest -L e2e -j "$cores" --timeout 300 --output-on-failure) >"$log" 2>&1 || status=$?
    took=$(($(date +%s) - began))
    tests=$(sed -nE 's/.* tests failed out of ([0-9]+)$/\1/p' "$log" | tail -n 1)
    failures=$(sed -nE 's/.*, ([0-9]+) tests failed out of [0-9]+$/\1/p' "$log" | tail -n 1)
    if [ -z "$tests" ]; then
        echo "round $round/$rounds: ctest gave no summary (status $status, see $log)"
        failed_rounds=$((failed_rounds + 1))
        continue
    fi
    all_tests=$((all_tests + tests))
    all_failures=$((all_failures + failures))
    if [ "$status" -ne 0 ] || [ "$failures" -ne 0 ]; then
        failed_rounds=$((failed_rounds + 1))
        echo "round $round/$rounds: $tests tests, $failures failed, ${took} s (see $log):"
        sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' || true
    else
        echo "round $round/$rounds: $tests tests, 0 failed, ${took} s"
    fi
done
took=$(($(date +%s) - start))
echo "stress: $rounds rounds under stress-ng --cpu $cores, $all_tests tests, $all_failures failed," \
    "$failed_rounds rounds failed, $((took / 60)) min $((took % 60)) s"
[ "$failed_rounds" -eq 0 ]
