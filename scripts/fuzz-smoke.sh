#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang with ASan and UBSan) and runs each for a
# bounded time (default 25 s) on its seed corpus and dictionary; new inputs go to a temporary
# folder, so the committed corpus stays as it is. A crash prints its input in base64 (turn it
# into a fixture of the regular tests). Longer runs: see the README.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-25}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in midi_file preset intake lv2 tuning clap; do
    mkdir -p "$work/$target"
    options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
             -artifact_prefix="$work/$target-")
    [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
    # Scripts grow from the seeds' few dozen bytes; let them reach a few hundred steps.
    case $target in intake | lv2) options+=(-max_len=1024) ;; esac
    [ "$target" = clap ] && options+=(-max_len=2048)
    echo "== $target: $seconds s"
    if ! "build/fuzz/fuzz/${target}_fuzzer" "${options[@]}" "$work/$target" \
        "fuzz/corpus/$target" >"$work/$target.log" 2>&1; then
        cat "$work/$target.log"
        for artifact in "$work/$target-"*; do
            [ -f "$artifact" ] && { echo "input of $(basename "$artifact"):"; base64 "$artifact"; }
        done
        exit 1
    fi
    grep -E '^#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb' "$work/$target.log" || true
done
