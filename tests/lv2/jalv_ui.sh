#!/usr/bin/env bash
# Talvo's editor in jalv.gtk3, a real LV2 host with a window, on a private Xvfb and a JACK
# server of the test's own: the host embeds the 640 x 580 editor, and a drag on the editor's
# Volume knob reaches the sound (the notes a JACK client plays come back quieter); 150 % chosen
# in the editor's zoom menu grows the widget jalv holds to 960 x 870, and jalv's window with it.
# Then jalv's generic controls (jalv.gtk3 -g) offer the tuning's files: a scale the reader refuses
# is named in jalv's log, and a keyboard map chosen in the file dialog leaves E unmapped, so of
# the notes played (A2 E3 A3 E4) the E's are silent.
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

# Tall enough for jalv's generic controls, a window of every port and property.
Xvfb -displayfd 3 -screen 0 1600x2400x24 -nolisten tcp -noreset 3>"$work/display" \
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

echo "== the zoom menu on the editor's logo: 150 %, and jalv's window follows"
# The widget jalv holds is the editor's parent, which stays while the editor is opened anew.
widget=$(xwininfo -children -id "$editor" | awk '/Parent window id:/ {print $4}')
size() { xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'; }
# The red of a pixel of the widget, 0 .. 255.
red() {
    xwd -silent -id "$widget" | python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
h = struct.unpack(">25I", data[:100])
x, y = int(sys.argv[1]), int(sys.argv[2])
at = h[0] + h[19] * 12 + y * h[12] + x * 4
print(data[at + 2])' "$1" "$2"
}
before=$(size "$top")
xdotool mousemove --window "$widget" 300 60 click 3
# The menu's items from y 61, 18 pixels each, the unmarked ones filled with red 40.
for _ in $(seq 600); do
    r=$(red 303 105) && [ "$r" -ge 36 ] && [ "$r" -le 44 ] && break
    sleep 0.1
done
[ "$r" -ge 36 ] && [ "$r" -le 44 ] || fail "no zoom menu on the editor"
xdotool mousemove --window "$widget" 332 106 click 1
followed() {
    read -r top_width top_height < <(size "$top" | tr x ' ')
    [ "$(size "$widget")" = 960x870 ] && [ "$top_width" -ge 960 ] && [ "$top_height" -ge 870 ]
}
[ "${before%x*}" -lt 960 ] || fail "jalv's window is $before before the zoom"
for _ in $(seq 600); do
    followed && break
    sleep 0.1
done
echo "widget $widget: $(size "$widget") in jalv's ${top_width} x ${top_height} window (${before} before)"
followed || fail "the widget is not 960 x 870 in a window that follows it"

echo "== jalv.gtk3's generic controls choose the tuning's files"
printf 'zero\n1\n0/1\n' >"$work/zero.scl"
printf '! without E\n12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\nx\n5\n6\n7\n8\n9\n10\n11\n' \
    >"$work/without-e.kbm"
# The amplifier's release at its shortest, so that no tail reaches the silent notes. -d: jalv
# writes down the messages between its controls and the plug-in, each path chosen twice: sent,
# then told back by the plug-in once it has read the file.
timeout 120 stdbuf -oL jalv.gtk3 -g -d -c release=0 -n "talvo_generic_$$" urn:quillfen:talvo \
    >"$work/generic.log" 2>&1 &
pids+=($!)
generic=""
for _ in $(seq 100); do
    generic=$(xdotool search --name '^Talvo$' 2>/dev/null | grep -v -x "$top" | head -1 || true)
    [ -n "$generic" ] && break
    sleep 0.1
done
[ -n "$generic" ] || fail "jalv.gtk3 -g shows no window"
sleep 1 # laid out
height=$(xwininfo -id "$generic" | awk '/Height:/ {print $2}')
# The properties follow the ports at the window's foot, by label: "Scala keyboard map", then
# "Scala scale"; each a file button. choose <pixels above the foot> <file>: its dialog, the path
# typed into its location entry.
choose() {
    xdotool mousemove --window "$generic" 300 $((height - $1)) click 1
    local dialog="" _ id
    # The dialog is the window of that name that takes the focus once it is mapped.
    for _ in $(seq 600); do
        for id in $(xdotool search --onlyvisible --name '^Open File$' 2>/dev/null || true); do
            xdotool windowfocus --sync "$id" 2>/dev/null && dialog=$id && break
        done
        [ -n "$dialog" ] && break
        sleep 0.1
    done
    [ -n "$dialog" ] || fail "no file dialog"
    sleep 0.5
    xdotool key --window "$dialog" ctrl+l
    sleep 0.5
    xdotool type --window "$dialog" --delay 20 "$2"
    sleep 1
    # The first Return may only take the location's completion.
    for _ in $(seq 20); do
        xdotool search --onlyvisible --name '^Open File$' >/dev/null 2>&1 || return 0
        xdotool windowfocus --sync "$dialog" key Return 2>/dev/null || true
        sleep 0.5
    done
    fail "the file dialog did not close"
}
choose 65 "$work/zero.scl"
for _ in $(seq 600); do
    grep -q "zero.scl: line 3" "$work/generic.log" && break
    sleep 0.1
done
grep "Talvo: " "$work/generic.log" || fail "no word of the refused scale in jalv's log"
choose 101 "$work/without-e.kbm"
told() { [ "$(grep -c "without-e.kbm>" "$work/generic.log")" -ge 2 ]; }
for _ in $(seq 600); do
    told && break
    sleep 0.1
done
told || fail "the plug-in did not tell the chosen map"
timeout 60 "$player" "talvo_generic_$$" midi_in talvo_r talvo_l s-s- >"$work/tuned.log" 2>&1 ||
    fail "the recording with the chosen keyboard map is not right"
cat "$work/tuned.log"
echo "jalv.gtk3's file choosers load the tuning's files"
