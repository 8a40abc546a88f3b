#!/usr/bin/env bash
# Checks that the layers stack one way: scripts/check-layers.sh [SOURCE_DIR]
#  - the #include "folder/..." graph between the top-level folders of the product code has no
#    cycle;
#  - every include from one folder into another is backed by a link between their libraries in
#    the same direction, and every such link by an include (a library links only what it uses);
#  - a folder includes and links only the folders below it that it may use (the table below): the
#    subsystems (catalogue/, search/, torrent/, web/) never gui/, and gui/ none of them;
#  - the Qt modules a folder's libraries reach through their links, directly or not, are the ones
#    it may use: Qt Core alone below gui/, so no subsystem draws in Qt Gui or Qt Widgets.
# The links are CMake's own view of the project (its --graphviz output of a fresh configure), so
# PUBLIC and PRIVATE links count alike. Prints each fault and exits 1 when there is one.
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
folders=(core platform gui web catalogue search torrent app tools dist)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$src" -B "$work/build" -DQINGSUO_TESTS=OFF -DQINGSUO_BENCH=OFF -DQINGSUO_TOOLS=ON \
    --graphviz="$work/deps.dot" >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log"
    exit 1
}

# The folders each folder may include and link ("*": any), and the Qt modules its libraries may
# reach ("*": any). A subsystem never reaches the window: it returns values that app/ shows.
declare -A may_use=(
    [core]="" [platform]="core" [web]="core platform" [catalogue]="core platform"
    [search]="core platform catalogue" [torrent]="core platform web" [gui]="core platform"
    [app]="*" [tools]="*" [dist]="*"
)
declare -A qt_modules=(
    [core]="" [platform]="Core" [web]="Core" [catalogue]="Core" [search]="Core" [torrent]="Core"
    [gui]="Core Gui Widgets Svg" [app]="*" [tools]="*" [dist]="*"
)

is_folder() {
    local f
    for f in "${folders[@]}"; do [ "$f" = "$1" ] && return 0; done
    return 1
}

# target -> folder, from the add_library/add_executable calls of each folder's CMakeLists.txt.
declare -A home
for f in "${folders[@]}"; do
    for t in $(grep -ohE 'add_(library|executable)\([A-Za-z0-9_.-]+' "$src/$f/CMakeLists.txt" | sed 's/.*(//'); do
        home[$t]=$f
    done
done

# Folder edges by include: "from to".
: >"$work/includes"
for f in "${folders[@]}"; do
    while IFS= read -r file; do
        { grep -oE '^#include "[a-z_]+/' "$file" || true; } | sed -E 's/#include "([a-z_]+)\//\1/' | while read -r to; do
            if is_folder "$to" && [ "$to" != "$f" ]; then echo "$f $to ${file#"$src"/}"; fi
        done
    done < <(find "$src/$f" -name '*.h' -o -name '*.cpp' | sort)
done >"$work/includes"

# Target edges by link, from the graphviz comments "// from -> to".
sed -nE 's#.*// (.+) -> (.+)$#\1 \2#p' "$work/deps.dot" | sort -u >"$work/links"

status=0
fail() {
    echo "layers: $*"
    status=1
}

# Folder edges by link: "from to" (targets of ours only).
: >"$work/folder-links"
while read -r from to; do
    [ -n "${home[$from]:-}" ] && [ -n "${home[$to]:-}" ] || continue
    [ "${home[$from]}" = "${home[$to]}" ] && continue
    echo "${home[$from]} ${home[$to]}" >>"$work/folder-links"
done <"$work/links"
sort -u -o "$work/folder-links" "$work/folder-links"
cut -d' ' -f1,2 "$work/includes" | sort -u >"$work/folder-includes"

if ! tsort "$work/folder-includes" >/dev/null 2>"$work/tsort.err"; then
    fail "the include graph between folders has a cycle:"
    sed 's/^/    /' "$work/tsort.err"
fi
while read -r from to; do
    if ! grep -qx "$from $to" "$work/folder-links"; then
        fail "$from/ includes $to/ but none of its libraries links one of $to/'s:"
        grep "^$from $to " "$work/includes" | cut -d' ' -f3 | sed 's/^/    /'
    fi
done <"$work/folder-includes"
while read -r from to; do
    grep -qx "$from $to" "$work/folder-includes" || fail "$from/ links $to/ but includes nothing of it"
done <"$work/folder-links"

allowed() { # allowed LIST ITEM
    [ "$1" = "*" ] && return 0
    local x
    for x in $1; do [ "$x" = "$2" ] && return 0; done
    return 1
}

# Folders a folder may not use, whether it includes or links them.
while read -r from to; do
    allowed "${may_use[$from]}" "$to" && continue
    fail "$from/ may not use $to/ (it may use: ${may_use[$from]:-nothing of ours}):"
    { grep "^$from $to " "$work/includes" || true; } | cut -d' ' -f3 | sed 's/^/    includes in /'
    grep -qx "$from $to" "$work/folder-links" && echo "    and links it"
done < <(sort -u "$work/folder-includes" "$work/folder-links")

# The Qt modules each folder's libraries reach through their links. Qt's own helpers (the build
# tools, the platform's flags) count as Qt Core.
qt_module() {
    local name=${1#Qt6::}
    name=${name#Qt::}
    case $name in Platform | rcc | moc | uic | GlobalConfig*) echo Core ;; *) echo "$name" ;; esac
}
for f in "${folders[@]}"; do
    [ "${qt_modules[$f]}" = "*" ] && continue
    declare -A seen=()
    reached=()
    for t in "${!home[@]}"; do
        [ "${home[$t]}" = "$f" ] || continue
        reached+=("$t")
        seen[$t]=1
    done
    while [ ${#reached[@]} -gt 0 ]; do
        t=${reached[0]}
        reached=("${reached[@]:1}")
        while read -r _ to; do
            [ -n "${seen[$to]:-}" ] && continue
            seen[$to]=1
            reached+=("$to")
            case $to in
            Qt6::* | Qt::*)
                m=$(qt_module "$to")
                allowed "${qt_modules[$f]}" "$m" || fail "$f/ reaches Qt $m ($to, through the links of ${t}); it may use Qt ${qt_modules[$f]:-nothing}"
                ;;
            esac
        done < <(grep -E "^$t " "$work/links" || true)
    done
    unset seen
done

[ $status -eq 0 ] && echo "layers: $(wc -l <"$work/folder-includes") folder dependencies, no cycle, each backed by a link"
exit $status
