#!/bin/sh
# The MTS-ESP client in every file that carries the plug-in object: the same phrase through
# talvo.so, talvo.clap and talvo.vst3 with the fake master library (its nineteen-tone table) gives
# the same samples in all three, and other samples than without a master.
#     mts_every_format.sh <render_phrase> <talvo.so> <talvo.clap> <talvo.vst3 binary> <fake master>
set -eu
render=$1
so=$2
clap=$3
vst3=$4
master=$5
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
here=$(dirname "$0")

TALVO_MTS_LIBRARY=$master "$render" "$so" "$out/so.f32"
TALVO_MTS_LIBRARY=$master "$render" --clap "$clap" "$out/clap.f32"
TALVO_MTS_LIBRARY=$master "$render" --vst3 "$vst3" "$out/vst3.f32"
TALVO_MTS_LIBRARY=$out/no-library.so "$render" "$so" "$out/untuned.f32"
python3 "$here/compare_renders.py" 0 "$out/so.f32" "$out/clap.f32" "$out/vst3.f32"
if cmp -s "$out/so.f32" "$out/untuned.f32"; then
    echo "the master's tuning changed nothing"
    exit 1
fi
echo "ok: every format follows the master"
