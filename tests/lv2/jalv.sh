#!/usr/bin/env bash
# talvo.lv2 in jalv, a real LV2 host, on a JACK server of the test's own (the dummy back end,
# under a name no other test uses): jalv loads the bundle, a factory preset is chosen and a
# control moved through jalv's own commands, and a small JACK client plays notes into it and
# records its outputs: silence before the first note, sound in every note.
# Usage: jalv.sh <talvo.lv2> <talvo-jack-player>. Exits 77 (skipped) when jalv or jackd is missing.
set -euo pipefail
bundle=$(realpath "$1")
player=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
for tool in jalv jackd jack_wait; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done

source "$here/jalv_rig.sh"
start_jack_server talvo-lv2-jalv
echo "== JACK server $server (dummy back end)"

echo "== jalv loads talvo.lv2"
mkfifo "$work/commands"
# Line by line: the test reads the listings while jalv runs.
timeout 60 stdbuf -oL jalv -n "talvo_$$" -x urn:quillfen:talvo <"$work/commands" >"$work/jalv.log" 2>&1 &
pids+=($!)
exec 3>"$work/commands"
# The factory preset "SawLead 1" (program 41), then the cutoff a little higher. jalv's console
# reads the presets' data only when it lists them, so it lists them first.
echo "presets" >&3
echo "preset urn:quillfen:talvo:preset:41" >&3
echo "cutoff_frequency = 0.6" >&3
echo "controls" >&3
# A control's value as jalv last listed it.
listed() { grep "^$1 = " "$work/jalv.log" | tail -1 | sed 's/.* = //'; }
for _ in $(seq 100); do
    [ "$(listed cutoff_frequency)" = 0.600000 ] && [ -n "$(listed velocity_cutoff)" ] && break
    sleep 0.1
done
grep -E '^(Plugin|JACK Name|Sample rate|Block length):' "$work/jalv.log" || fail "jalv did not start"
[ "$(listed cutoff_frequency)" = 0.600000 ] || fail "jalv did not set the control"
[ "$(listed osc_1_transpose)" = 0.750000 ] && [ "$(listed dcf_type)" = 1.000000 ] ||
    fail "jalv did not load the preset"
echo "jalv set the preset and the control"

echo "== a JACK client plays four notes into jalv and records"
timeout 60 "$player" "talvo_$$" midi_in talvo_r talvo_l >"$work/player.log" 2>&1 ||
    fail "the recording is not right"
cat "$work/player.log"
! grep -i -E 'error|assert|segmentation' "$work/jalv.log" || fail "jalv reported errors"
echo "jalv played talvo.lv2"
