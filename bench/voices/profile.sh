#!/usr/bin/env bash
# Where the instructions of one plug-in file go while it plays the bench phrase: callgrind
# inside the plug-in's calls, the top functions with their share and count per frame.
#   bench/voices/profile.sh [side_by_side options] SPEC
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
    "$program" --rounds 1 "$@" >/dev/null 2>&1
frames="$(python3 -c "print(int($seconds * $rate + 0.5))")"
callgrind_annotate --threshold=99.5 "$out" | python3 -c "
import re, sys
for line in sys.stdin:
    m = re.match(r'\s*([0-9,]+) \(\s*([0-9.]+)%\)\s+(.*)', line)
    if not m:
        continue
    count = int(m.group(1).replace(',', ''))
    name = m.group(3)
    name = re.sub(r'^[^:]*:(?=[A-Za-z_])', '', name, count=1) if name.startswith(('???', '.')) else name
    name = re.sub(r'\(.*', '', name).strip() or m.group(3)
    print('%10.2f per frame %6.2f%%  %s' % (count / $frames, float(m.group(2)), name))
"
