#!/usr/bin/env bash
# Builds the Debian packages of this tree: scripts/package.sh [CMAKE_OPTIONS...]
#   build/packages/qingsuo_<version>_<arch>.deb        the program and what the desktop needs
#   build/packages/qingsuo-tools_<version>_<arch>.deb  qingsuo-datafile and qingsuo-services
# and prints their paths, then lintian's findings when lintian is installed (its errors fail the
# script). A distribution gives its hosts as options:
#   scripts/package.sh -DQINGSUO_UPDATE_HOST=updates.example.net -DQINGSUO_SHARE_HOST=... \
#                      -DQINGSUO_TORRENT_HOST=...
# The build folder is build-package; every run configures it afresh, so no option of an earlier
# run lingers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/setup.sh
build=$root/build-package
out=$root/build/packages

# Debian's own compiler and linker flags (hardening, reproducible paths), as a Debian build of the
# package gets them; the build type None adds no flags of its own on top.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

rm -f "$build/CMakeCache.txt"
echo "package: configuring and building in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DQINGSUO_TESTS=OFF -DQINGSUO_BENCH=OFF -DQINGSUO_TOOLS=ON \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "$@" >"$build.log" 2>&1 ||
    { cat "$build.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" >>"$build.log" 2>&1 || { tail -n 40 "$build.log"; exit 1; }

rm -rf "$out"
(cd "$build" && cpack -B "$out") >>"$build.log" 2>&1 || { tail -n 40 "$build.log"; exit 1; }
rm -rf "$out/_CPack_Packages" # the staging folders CPack leaves beside the packages
packages=("$out"/*.deb)
printf '%s\n' "${packages[@]}"

if command -v lintian >/dev/null; then
    lintian --info "${packages[@]}"
fi
