#!/usr/bin/env bash
# Instructions per rendered frame of one plug-in file playing the bench phrase, counted by
# callgrind inside the plug-in's processEvents and processReplacing calls only.
#   bench/voices/instructions.sh [side_by_side options] PLUGIN
# e.g. bench/voices/instructions.sh --seconds 5 build/release/talvo.so:program=52
#      bench/voices/instructions.sh --seconds 5 --phrase idle build/release/talvo.so
# SIDE_BY_SIDE may point at the side_by_side program (default: the release build's).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/callgrind_render.sh"
render_frames "$@"
callgrind_render "$@"
collected="$(grep -o 'Collected : [0-9]*' "$profile.log" | grep -o '[0-9]*$')"
python3 -c "
print('%d instructions over %d frames: %.2f per frame' % ($collected, $frames, $collected / $frames))"
