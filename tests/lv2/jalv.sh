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

work=$(mktemp -d)
pids=()
cleanup() {
    local status=$?
    exec 3>&- || true
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*"
    for log in "$work"/*.log; do
        echo "--- $(basename "$log")"
        cat "$log"
    done
    exit 1
}

source "$here/lv2_path.sh"
make_lv2_path "$bundle" "$work/lv2"
export HOME="$work/home" # jalv keeps nothing of this run
mkdir -p "$HOME"
server="talvo-lv2-jalv-$$-$RANDOM"
export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1

echo "== JACK server $server (dummy back end)"
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -s "$server" -w -t 10 >/dev/null 2>&1 || fail "the JACK server did not start"

echo "== jalv loads talvo.lv2"
mkfifo "$work/commands"
# Line by line: the test reads the listings while jalv runs.
timeout 60 stdbuf -oL jalv -n talvo -x urn:quillfen:talvo <"$work/commands" >"$work/jalv.log" 2>&1 &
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
timeout 60 "$player" talvo midi_in talvo_r talvo_l >"$work/player.log" 2>&1 ||
    fail "the recording is not right"
cat "$work/player.log"
! grep -i -E 'error|assert|segmentation' "$work/jalv.log" || fail "jalv reported errors"
echo "jalv played talvo.lv2"
