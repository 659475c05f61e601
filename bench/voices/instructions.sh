#!/usr/bin/env bash
# Instructions per rendered frame of one plug-in file playing the bench phrase, counted by
# callgrind inside the plug-in's processEvents and processReplacing calls only.
#   bench/voices/instructions.sh [side_by_side options] SPEC
# e.g. bench/voices/instructions.sh --seconds 5 build/release/talvo.so:program=52
#      bench/voices/instructions.sh --seconds 5 --phrase idle build/release/talvo.so
# SIDE_BY_SIDE may point at the side_by_side program (default: the release build's).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="${SIDE_BY_SIDE:-$here/../../build/release/bench/voices/side_by_side}"
seconds=60 rate=44100
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
    case "${args[$i]}" in
    --seconds) seconds="${args[$((i + 1))]}" ;;
    --rate) rate="${args[$((i + 1))]}" ;;
    esac
done
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='bench::renderBlock*' \
    "$program" --rounds 1 "$@" >/dev/null 2>"$out.log" || { cat "$out.log" >&2; exit 1; }
collected="$(grep -o 'Collected : [0-9]*' "$out.log" | grep -o '[0-9]*$')"
rm -f "$out.log"
python3 -c "
frames = int($seconds * $rate + 0.5)
print('%d instructions over %d frames: %.2f per frame' % ($collected, frames, $collected / frames))"
