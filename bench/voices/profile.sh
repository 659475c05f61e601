#!/usr/bin/env bash
# Where the instructions of one plug-in file go while it plays the bench phrase: callgrind
# inside the plug-in's calls, the top functions with their share and count per frame.
#   bench/voices/profile.sh [side_by_side options] PLUGIN
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/callgrind_render.sh"
render_frames "$@"
callgrind_render "$@"
callgrind_annotate --threshold=99.5 "$profile" | python3 -c "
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
