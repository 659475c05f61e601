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
strict=no
[ "$preset" != ci ] || strict=yes

# ctest for one preset, then two checks of what passed:
# - every registered test ran: under the ci preset (both passes), a name in ctest's "did not
#   run" list (a test that exited 77, a skipped case) fails the run, unless TALVO_EXPECTED_NOT_RUN
#   (an extended regular expression, empty by default) matches it. Nothing is expected there:
#   where a tool is missing the ci preset does not configure (TALVO_REQUIRE_HOSTS). Other presets
#   only list them, as a machine without Ardour or jalv cannot run those.
# - a test that passed only on a second attempt printed a line beginning "TALVO-RETRY:"; they are
#   counted and listed (TALVO_STRICT_RETRY=1 makes such a test fail instead).
run_ctest() {
    local preset=$1 log status=0
    log=$(mktemp)
    ctest --preset "$preset" -j "$jobs" | tee "$log" || status=$?
    local not_run unexpected
    not_run=$(sed -n '/^The following tests did not run:/,/^[^[:space:]]/p' "$log" |
        grep -E '^[[:space:]]+[0-9]+ - ' | sed -E 's/^[[:space:]]+[0-9]+ - //' || true)
    rm -f "$log"
    unexpected=$(printf '%s\n' "$not_run" | grep -v '^$' |
        { if [ -n "${TALVO_EXPECTED_NOT_RUN:-}" ]; then grep -Ev "${TALVO_EXPECTED_NOT_RUN}"; else cat; fi; } ||
        true)
    local retries
    retries=$(grep -h '^TALVO-RETRY:' "build/$preset/Testing/Temporary/LastTest.log" 2>/dev/null || true)
    echo "== $preset: $(printf '%s' "$retries" | grep -c . || true) first attempt(s) failed and passed when tried again"
    [ -z "$retries" ] || printf '%s\n' "$retries"
    [ "$status" -eq 0 ] || return "$status"
    if [ -n "$unexpected" ]; then
        echo "== $preset: tests that did not run (set TALVO_EXPECTED_NOT_RUN to accept them):"
        printf '%s\n' "$unexpected"
        [ "$strict" = no ] || return 1
    fi
}

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
run_ctest "$preset"
if [ "$sanitize" = yes ]; then
    cmake --preset sanitize >/dev/null
    cmake --build --preset sanitize -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_ctest sanitize
fi
