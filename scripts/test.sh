#!/usr/bin/env bash
# Builds Talvo and runs its tests:
#     scripts/test.sh [--preset NAME] [--sanitize]
# --preset NAME: the preset to build and test (release by default; CI takes ci, which treats
# warnings as errors). --sanitize: then also under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=release
sanitize=no
while [ $# -gt 0 ]; do
    case "$1" in
    --preset)
        preset=${2:?--preset needs a name}
        shift 2
        ;;
    --sanitize)
        sanitize=yes
        shift
        ;;
    *)
        echo "usage: scripts/test.sh [--preset NAME] [--sanitize]" >&2
        exit 2
        ;;
    esac
done
bash scripts/install-deps.sh
jobs=$(nproc)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
if [ "$sanitize" = yes ]; then
    cmake --preset sanitize >/dev/null
    cmake --build --preset sanitize -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --preset sanitize -j "$jobs"
fi
