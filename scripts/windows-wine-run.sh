#!/bin/sh
# Runs one Windows test program under Wine (the cross builds' CMAKE_CROSSCOMPILING_EMULATOR).
# Wine can answer 0 for a program that never started (a DLL it could not import, a 32-bit program
# where the kernel executes none), so a run that ends with 0 but printed nothing counts as failed:
# every test program of ours prints its result.
set -u
. "$(dirname "$0")/wine-env.sh"
output=$(mktemp)
trap 'rm -f "$output"' EXIT
"$wine64" "$@" >"$output" 2>&1
status=$?
cat "$output"
if [ "$status" -eq 0 ] && [ ! -s "$output" ]; then
    echo "windows-wine-run: $1 printed nothing; it did not start under Wine" >&2
    exit 1
fi
exit "$status"
