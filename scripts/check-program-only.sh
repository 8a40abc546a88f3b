#!/usr/bin/env bash
# Checks that the program alone configures with only its run-time libraries, the way a
# distribution builds it: scripts/check-program-only.sh [SOURCE_DIR] [--build]
# The packages only the tests, the tools and the benchmarks need (GoogleTest, Qt Test,
# cpp-httplib, OpenSSL, Xlib) are hidden from CMake; configuring must still succeed and must not
# look for them. With --build the program is built too.
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cmake -S "$src" -B "$work" -DQINGSUO_TESTS=OFF -DQINGSUO_TOOLS=OFF -DQINGSUO_BENCH=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON \
    --trace-expand >"$work/configure.log" 2>&1; then
    grep -v '^/' "$work/configure.log" | tail -n 30
    echo "program-only: does not configure without the test-only packages"
    exit 1
fi
# pkg-config modules cannot be hidden like packages; the trace shows whether one was looked for.
if grep -qE 'pkg_check_modules\(HTTPLIB' "$work/configure.log"; then
    echo "program-only: cpp-httplib is looked for although the tools and tests are off"
    exit 1
fi
if [ "${2:-}" = --build ]; then
    cmake --build "$work" -j "$(nproc)" >"$work/build.log" 2>&1 || {
        tail -n 40 "$work/build.log"
        exit 1
    }
fi
echo "program-only: configures${2:+ and builds} with the tests, tools and benchmarks off"
