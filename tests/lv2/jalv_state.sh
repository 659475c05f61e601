#!/usr/bin/env bash
# A tuned session reopened in jalv: a saved state (state.ttl, as a host or a user writes it, the
# Scala texts in it as strings) loaded with jalv -l into talvo.lv2 on a JACK server of the test's
# own. Its keyboard map leaves E unmapped, so of the four notes a JACK client plays (A2 E3 A3
# E4) the A's sound and the E's are silent; without the state every note sounds (jalv.sh).
# Usage: jalv_state.sh <talvo.lv2> <talvo-jack-player>. Exits 77 (skipped) when jalv or jackd is
# missing.
set -euo pipefail
bundle=$(realpath "$1")
player=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
for tool in jalv jackd jack_wait; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done

source "$here/jalv_rig.sh"
start_jack_server talvo-lv2-jalv-state
echo "== JACK server $server (dummy back end)"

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

echo "== jalv loads talvo.lv2 with the saved state"
mkfifo "$work/commands"
# The amplifier's release at its shortest, so that no tail reaches the silent notes.
timeout 60 stdbuf -oL jalv -n "talvo_$$" -x -l "$work/session" -c release=0 urn:quillfen:talvo \
    <"$work/commands" >"$work/jalv.log" 2>&1 &
pids+=($!)
exec 3>"$work/commands"

echo "== a JACK client plays A2 E3 A3 E4 into jalv and records"
timeout 60 "$player" "talvo_$$" midi_in talvo_r talvo_l s-s- >"$work/player.log" 2>&1 ||
    fail "the recording is not right"
cat "$work/player.log"
! grep -i -E 'error|assert|segmentation|Talvo:' "$work/jalv.log" || fail "jalv reported errors"
echo "jalv played talvo.lv2 in the saved tuning"
