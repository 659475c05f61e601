#!/usr/bin/env bash
# Real input into a plug-in's editor under Wine: opens it in editor_host's window, clicks the
# Osc 1 switch (parameter 5) and drags the cutoff knob (parameter 30) upwards with xdotool, and
# checks what the host saw: the bitmaps on the screen, the switch's automation, the knob's edit
# bracket with rising automation inside it, and a clean close. Needs an X display (Xvfb).
#     editor_input_test.sh <editor_host.exe> <plug-in DLL> <background.bmp>
set -euo pipefail
host_exe=$1
plugin=$2
background=$3
log=$(mktemp)
stop=$(mktemp -u)
trap 'rm -f "$log" "$stop"' EXIT
# The host's lines, without the carriage returns of a Windows program's text output.
out() { tr -d '\r' <"$log"; }
fail() {
    echo "editor input test FAILED ($plugin): $*"
    echo "--- host output:"
    out
    exit 1
}

# Panel coordinates of the two controls (frame pixels), and how long the host keeps the editor
# open at most.
switch_x=244 switch_y=240
knob_x=482 knob_y=114
seconds=40

. "$(dirname "$0")/../../scripts/wine-env.sh"
"$wine64" "$host_exe" "$plugin" "$seconds" "$background" "$stop" 5 30 >"$log" 2>&1 &
host_pid=$!

for _ in $(seq 150); do
    out | grep -q '^background' && break
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.2
done
out | grep -q '^background' || fail "the editor did not come up"
read -r _ x y _ _ < <(out | grep '^open')

read -r _ matching _ sampled < <(out | grep '^background')
[ "$sampled" -gt 0 ] && [ $((matching * 10)) -ge $((sampled * 7)) ] ||
    fail "the panel on the screen is not the background bitmap ($matching of $sampled)"

switch_before=$(out | grep '^parameter 5 ' | tail -1 | cut -d' ' -f3)
knob_before=$(out | grep '^parameter 30 ' | tail -1 | cut -d' ' -f3)

xdotool mousemove $((x + switch_x)) $((y + switch_y)) click 1
sleep 0.5
xdotool mousemove $((x + knob_x)) $((y + knob_y)) mousedown 1
for step in $(seq 1 10); do
    xdotool mousemove $((x + knob_x)) $((y + knob_y - 5 * step))
    sleep 0.05
done
xdotool mouseup 1
sleep 0.5
touch "$stop"

for _ in $(seq 250); do
    out | grep -q '^done' && break
    sleep 0.2
done
wait "$host_pid" || fail "the host ended with an error"
out | grep -q '^done' || fail "the host did not close the editor and the plug-in"

switch_after=$(out | grep '^parameter 5 ' | tail -1 | cut -d' ' -f3)
out | grep -q "^automate 5 " || fail "the click sent no automation for parameter 5"
[ "$switch_after" != "$switch_before" ] ||
    fail "the switch did not change parameter 5 ($switch_before)"

knob_after=$(out | grep '^parameter 30 ' | tail -1 | cut -d' ' -f3)
bracket=$(out | grep -E '^(begin|end|automate) 30' | cut -d' ' -f1 | uniq | xargs)
[ "$bracket" = "begin automate end" ] ||
    fail "the drag's host calls were not one edit bracket around automation ($bracket)"
awk -v a="$knob_after" -v b="$knob_before" 'BEGIN { exit !(a > b) }' ||
    fail "the upward drag did not raise parameter 30 ($knob_before -> $knob_after)"

echo "editor input test passed ($plugin): switch $switch_before -> $switch_after," \
    "knob $knob_before -> $knob_after, background $matching of $sampled"
