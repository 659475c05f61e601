#!/usr/bin/env bash
# Cost per frame of one plug-in file across host block sizes and sample rates: callgrind
# instructions per frame (deterministic) and the pinned realtime factor scaled to 44.1 kHz
# (audio seconds per CPU second x rate / 44100, so that equal cost per frame reads equal).
#   bench/voices/flatness.sh PLUGIN [CPU]     (CPU: the core to pin the timed runs to, default 2)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="${SIDE_BY_SIDE:-$here/../../build/release/bench/voices/side_by_side}"
choice="$1"
cpu="${2:-2}"
seconds=5
printf '%-22s %16s %22s\n' "setting" "instr/frame" "RTF at 44.1 kHz frames"
run() {
    local label="$1"
    shift
    local rate=44100
    local args=("$@")
    for ((i = 0; i < ${#args[@]}; ++i)); do
        [ "${args[$i]}" = "--rate" ] && rate="${args[$((i + 1))]}"
    done
    local perFrame rtf
    perFrame="$("$here/instructions.sh" --seconds "$seconds" "$@" "$choice" | awk '{print $(NF-2)}')"
    rtf="$(taskset -c "$cpu" "$program" --seconds 20 --rounds 5 "$@" "$choice" 2>/dev/null |
        awk 'NR == 3 {print $(NF-3)}')"
    printf '%-22s %16s %22.1f\n' "$label" "$perFrame" "$(python3 -c "print($rtf * $rate / 44100)")"
}
for block in 32 64 128 256 512 1024 2048 4096 8192; do
    run "block $block" --block "$block"
done
for rate in 44100 48000 88200 96000 176400 192000; do
    run "rate $rate (512)" --rate "$rate"
done
