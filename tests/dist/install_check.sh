#!/usr/bin/env bash
# An installation as a packager makes it: tests/dist/install_check.sh BUILD_DIR CMAKE
# `cmake --install` into a fresh prefix puts exactly the expected files where the desktop, icon
# themes, AppStream and man look for them (the tools only when they were built, the Debian
# documents never); the desktop entry and the metainfo pass their validators, each PNG icon has
# the size its folder names, and the manual pages render without a warning.
set -euo pipefail
build=$1
cmake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
status=0
fail() {
    echo "install: $*"
    status=1
}

"$cmake" --install "$build" --prefix "$prefix" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
id=org.qingsuo.Qingsuo
expected=(
    bin/qingsuo
    share/applications/$id.desktop
    share/icons/hicolor/scalable/apps/$id.svg
    share/man/man1/qingsuo.1.gz
    share/metainfo/$id.metainfo.xml
    share/qingsuo/res/key.ini
)
for size in 16 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x$size/apps/$id.png"); done
if grep -q '^QINGSUO_TOOLS:BOOL=ON' "$build/CMakeCache.txt"; then
    expected+=(bin/qingsuo-datafile bin/qingsuo-services share/man/man1/qingsuo-datafile.1.gz
        share/man/man1/qingsuo-services.1.gz)
fi
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f -printf '%P\n' | sort) ||
    fail "the installed files (>) differ from the expected ones (<)"

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "the desktop entry does not validate"
# The metainfo alone, then within the installed tree, where its launchable must be found too.
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "the metainfo does not validate"; }
appstreamcli validate-tree --no-net "$prefix" >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "the installed tree does not validate"; }

for png in "$prefix"/share/icons/hicolor/*/apps/$id.png; do
    folder=$(basename "$(dirname "$(dirname "$png")")")
    size=$(identify -format '%wx%h' "$png")
    [ "$size" = "$folder" ] || fail "${png#"$prefix"/} is $size"
done

for page in "$prefix"/share/man/man1/*.gz; do
    warnings=$(zcat "$page" | preconv -e UTF-8 | groff -man -ww -z -Tutf8 2>&1)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

[ $status -eq 0 ] && echo "install: ${#expected[@]} files where they belong, entry, metainfo, icons and pages valid"
exit $status
