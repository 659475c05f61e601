#!/usr/bin/env bash
# Talvo's editor in jalv.gtk3, a real LV2 host with a window, on a private Xvfb and a JACK
# server of the test's own: the host embeds the 640 x 580 editor, and a drag on the editor's
# Volume knob reaches the sound (the notes a JACK client plays come back quieter).
# Usage: jalv_ui.sh <talvo.lv2> <talvo-jack-player>. Exits 77 (skipped) when jalv.gtk3, jackd,
# Xvfb or xdotool is missing.
set -euo pipefail
bundle=$(realpath "$1")
player=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
for tool in jalv.gtk3 jackd jack_wait Xvfb xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    local status=$?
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
        tail -20 "$log"
    done
    exit 1
}

source "$here/lv2_path.sh"
make_lv2_path "$bundle" "$work/lv2"
export HOME="$work/home"
mkdir -p "$HOME"
server="talvo-lv2-ui-$$-$RANDOM"
export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -s "$server" -w -t 10 >/dev/null 2>&1 || fail "the JACK server did not start"

echo "== jalv.gtk3 opens Talvo's editor"
timeout 120 jalv.gtk3 -n talvo urn:quillfen:talvo >"$work/jalv.log" 2>&1 &
pids+=($!)
editor=""
for _ in $(seq 100); do
    top=$(xdotool search --name '^Talvo$' 2>/dev/null | head -1 || true)
    if [ -n "$top" ]; then
        # The editor is the 640 x 580 window without a name inside jalv's window.
        editor=$(xwininfo -tree -id "$top" | awk '/has no name.*640x580\+/ {id = $1} END {print id}')
        [ -n "$editor" ] && break
    fi
    sleep 0.1
done
[ -n "$editor" ] || fail "jalv.gtk3 shows no 640 x 580 editor"
grep '^UI: ' "$work/jalv.log" || true
sleep 1 # the first frame
xwd -silent -id "$editor" >"$work/editor.xwd"
colours=$(python3 - "$work/editor.xwd" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
h = struct.unpack(">25I", data[:100])
header, width, height, bytes_per_line, ncolours = h[0], h[4], h[5], h[12], h[19]
start = header + ncolours * 12
seen = set()
for y in range(height):
    line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * 4]
    seen.update(line[i:i + 3] for i in range(0, len(line), 4))
print(len(seen))
PY
)
echo "editor $editor: 640 x 580, $colours colours"
[ "$colours" -ge 64 ] || fail "the editor is not drawn ($colours colours)"

# The mean level of the notes the player recorded.
level() { awk '/^note .*rms/ {sum += $NF; n++} END {if (n) printf "%.6f\n", sum / n}' "$1"; }

echo "== notes at the first program's volume"
timeout 60 "$player" talvo midi_in talvo_r talvo_l >"$work/before.log" 2>&1 ||
    fail "the first recording is not right"
before=$(level "$work/before.log")

echo "== a drag down on the editor's Volume knob, then the same notes"
xdotool mousemove --window "$editor" 608 58 mousedown 1 \
    mousemove --window "$editor" 608 160 mousemove --window "$editor" 608 360 mouseup 1
sleep 0.5
timeout 60 "$player" talvo midi_in talvo_r talvo_l >"$work/after.log" 2>&1 ||
    fail "the second recording is not right"
after=$(level "$work/after.log")
echo "mean note level: $before before, $after after the drag"
python3 -c "import sys; sys.exit(0 if $after * 4 < $before else 1)" ||
    fail "the drag did not turn the volume down"
echo "jalv.gtk3 embeds Talvo's editor, and its knobs play"
