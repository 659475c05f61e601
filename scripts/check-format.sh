#!/usr/bin/env bash
# Checks that the product, tool, bench and test sources are formatted as .clang-format says
# (clang-format 14, Debian's clang-format package); names each file that is not and exits 1.
# Reformat one with `clang-format -i <file>`.
set -euo pipefail
cd "$(dirname "$0")/.."
# platform/font/font_atlas_data.cpp is generated data (platform/font/tools/make_font_atlas.py).
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' |
    grep -v '^platform/font/font_atlas_data\.cpp$')
if ! report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
    echo "$report" | grep -o '^[^:]*:[0-9]*:[0-9]*: error' | cut -d: -f1 | sort -u |
        sed 's/^/not formatted: /'
    exit 1
fi
echo "format: ${#files[@]} files as .clang-format says"
