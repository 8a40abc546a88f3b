#!/usr/bin/env bash
# The Debian packages CPack makes of a build: tests/dist/package_check.sh BUILD_DIR CMAKE CPACK
# qingsuo-tools holds the two tools and their manual pages, qingsuo everything else a full
# installation holds, so no installed file is left out of both or put in both; each package has
# its copyright and changelog, and the program's depends on a CJK font, the libraries it links and
# the Qt plugins it needs (SVG pictures, Wayland).
set -euo pipefail
build=$1
cmake=$2
cpack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "package: $*"
    status=1
}

(cd "$build" && "$cpack" -B "$work/packages") >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
program=$work/packages/qingsuo_${version}_$arch.deb
tools=$work/packages/qingsuo-tools_${version}_$arch.deb
for deb in "$program" "$tools"; do [ -f "$deb" ] || { ls "$work/packages"; fail "no $(basename "$deb")"; exit 1; }; done

files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort; }
"$cmake" --install "$build" --prefix "$work/usr" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
(cd "$work" && find usr -type f | sort) >"$work/installed"
tools_files=(usr/bin/qingsuo-datafile usr/bin/qingsuo-services usr/share/man/man1/qingsuo-datafile.1.gz
    usr/share/man/man1/qingsuo-services.1.gz)
printf '%s\n' "${tools_files[@]}" | sort >"$work/tools-own"
docs() { printf 'usr/share/doc/%s/changelog.gz\nusr/share/doc/%s/copyright\n' "$1" "$1"; }

diff <(sort "$work/tools-own" <(docs qingsuo-tools)) <(files "$tools") ||
    fail "qingsuo-tools holds (>) other files than expected (<)"
diff <(comm -23 "$work/installed" "$work/tools-own" | sort - <(docs qingsuo)) <(files "$program") ||
    fail "qingsuo holds (>) other files than the installation without the tools (<)"

for deb in "$program" "$tools"; do
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$(basename "$deb") has version $(dpkg-deb -f "$deb" Version)"
done
depends=$(dpkg-deb -f "$program" Depends)
# The plugins Qt loads at run time are dependencies too: the SVG icon engine draws every picture,
# and without the Wayland platform plugin a session without Xwayland cannot start the program.
for wanted in 'fonts-noto-cjk | fonts-wqy-microhei' libqt6svg6 qt6-wayland libqt6widgets6 libcurl4 libicu; do
    [[ $depends == *"$wanted"* ]] || fail "qingsuo does not depend on $wanted: $depends"
done
[[ $(dpkg-deb -f "$tools" Depends) == *libc6* ]] || fail "qingsuo-tools has no library dependencies"

[ $status -eq 0 ] && echo "package: qingsuo and qingsuo-tools $version hold the installation between them, with their dependencies"
exit $status
