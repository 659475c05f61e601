#!/usr/bin/env bash
# talvo.lv2 in jalv, a real LV2 host, on a JACK server of the test's own (the dummy back end,
# under a name no other test uses): jalv loads the bundle, a factory preset is chosen and a
# control moved through jalv's own commands, and a small JACK client plays notes into it and
# records its outputs: silence before the first note, sound in every note. Then a tuned session
# reopened: a second jalv loads a saved state (state.ttl, as a host or a user writes it, the
# Scala texts in it as strings) with jalv -l, and a factory preset is chosen over it; its keyboard
# map leaves E unmapped, so of the four notes played (A2 E3 A3 E4) the A's sound and the E's are
# silent: the preset keeps the tuning.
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
# Whether each SYMBOL=VALUE is as jalv last listed its controls in LOG; and the same waited for.
listed_as() {
    local log=$1 pair
    shift
    for pair in "$@"; do
        [ "$(grep "^${pair%%=*} = " "$log" | tail -1 | sed 's/.* = //')" = "${pair#*=}" ] || return 1
    done
}
wait_listed() {
    local _
    for _ in $(seq 600); do
        listed_as "$@" && return 0
        sleep 0.1
    done
    return 1
}
wait_listed "$work/jalv.log" cutoff_frequency=0.600000 osc_1_transpose=0.750000 dcf_type=1.000000 ||
    true
grep -E '^(Plugin|JACK Name|Sample rate|Block length):' "$work/jalv.log" || fail "jalv did not start"
listed_as "$work/jalv.log" cutoff_frequency=0.600000 || fail "jalv did not set the control"
listed_as "$work/jalv.log" osc_1_transpose=0.750000 dcf_type=1.000000 ||
    fail "jalv did not load the preset"
echo "jalv set the preset and the control"

echo "== a JACK client plays four notes into jalv and records"
timeout 60 "$player" "talvo_$$" midi_in talvo_r talvo_l >"$work/player.log" 2>&1 ||
    fail "the recording is not right"
cat "$work/player.log"
! grep -i -E 'error|assert|segmentation' "$work/jalv.log" || fail "jalv reported errors"
echo "jalv played talvo.lv2"

mkdir -p "$work/session"
cat >"$work/session/state.ttl" <<'EOF'
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
    a pset:Preset ;
    lv2:appliesTo <urn:quillfen:talvo> ;
    state:state [
        <urn:quillfen:talvo:scale> """! just.scl
Five-limit just intonation
12
16/15
9/8
6/5
5/4
4/3
45/32
3/2
8/5
5/3
9/5
15/8
2/1
""" ;
        <urn:quillfen:talvo:keymap> """! without E
12
0
127
60
69
440.0
12
0
1
2
3
x
5
6
7
8
9
10
11
"""
    ] .
EOF

echo "== a second jalv loads talvo.lv2 with the saved state, then SawLead 1 over it"
mkfifo "$work/tuned_commands"
timeout 60 stdbuf -oL jalv -n "talvo_tuned_$$" -x -l "$work/session" urn:quillfen:talvo \
    <"$work/tuned_commands" >"$work/jalv_tuned.log" 2>&1 &
pids+=($!)
exec 4>"$work/tuned_commands"
echo "presets" >&4
echo "preset urn:quillfen:talvo:preset:41" >&4
# The amplifier's release at its shortest, so that no tail reaches the silent notes.
echo "release = 0" >&4
echo "controls" >&4
wait_listed "$work/jalv_tuned.log" release=0.000000 osc_1_transpose=0.750000 ||
    fail "the second jalv did not load the preset"

echo "== a JACK client plays A2 E3 A3 E4 into jalv and records"
timeout 60 "$player" "talvo_tuned_$$" midi_in talvo_r talvo_l s-s- \
    >"$work/player_tuned.log" 2>&1 || fail "the recording in the saved tuning is not right"
cat "$work/player_tuned.log"
! grep -i -E 'error|assert|segmentation' "$work/jalv_tuned.log" &&
    ! grep -F 'Talvo: ' "$work/jalv_tuned.log" || fail "jalv reported errors"
echo "jalv played talvo.lv2 in the saved tuning"
