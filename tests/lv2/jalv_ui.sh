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

fail_log_lines=20
source "$here/jalv_rig.sh"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
start_jack_server talvo-lv2-ui

echo "== jalv.gtk3 opens Talvo's editor"
timeout 120 jalv.gtk3 -n "talvo_$$" urn:quillfen:talvo >"$work/jalv.log" 2>&1 &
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
timeout 60 "$player" "talvo_$$" midi_in talvo_r talvo_l >"$work/before.log" 2>&1 ||
    fail "the first recording is not right"
before=$(level "$work/before.log")

echo "== a drag down on the editor's Volume knob, then the same notes"
xdotool mousemove --window "$editor" 608 58 mousedown 1 \
    mousemove --window "$editor" 608 160 mousemove --window "$editor" 608 360 mouseup 1
sleep 0.5
timeout 60 "$player" "talvo_$$" midi_in talvo_r talvo_l >"$work/after.log" 2>&1 ||
    fail "the second recording is not right"
after=$(level "$work/after.log")
echo "mean note level: $before before, $after after the drag"
python3 -c "import sys; sys.exit(0 if $after * 4 < $before else 1)" ||
    fail "the drag did not turn the volume down"
echo "jalv.gtk3 embeds Talvo's editor, and its knobs play"
