#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it under the repo's
# .clang-format, or lacks the licence line "// SPDX-License-Identifier: MIT" at its top, and names
# each such file: scripts/check-format.sh [SOURCE_DIR]. `clang-format -i FILE...` mends the first.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
mapfile -t unformatted < <(clang-format --dry-run "${files[@]}" 2>&1 |
    sed -nE 's/^(.+):[0-9]+:[0-9]+: (warning|error): .*/\1/p' | sort -u)
status=0
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "format: these files differ from what clang-format makes of them (clang-format -i mends them):"
    printf '    %s\n' "${unformatted[@]}"
    status=1
fi
unlicensed=()
for f in "${files[@]}"; do
    head -n 1 "$f" | grep -qx '// SPDX-License-Identifier: MIT' || unlicensed+=("$f")
done
if [ ${#unlicensed[@]} -gt 0 ]; then
    echo "format: these files do not begin with // SPDX-License-Identifier: MIT"
    printf '    %s\n' "${unlicensed[@]}"
    status=1
fi
[ $status -eq 0 ] || exit 1
echo "format: ${#files[@]} files as clang-format makes them"
