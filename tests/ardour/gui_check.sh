# Sourced by run.sh, lv2.sh and vst3.sh: the Ardour GUI on a private Xvfb loads the session with
# Talvo's window marked open, and the window that appears must hold Talvo's own 640 x 580 editor,
# not Ardour's generic controls. Uses $work, $session, $name, $probe (none for LV2), $python, $here,
# fail() and pids from the script, and $plugin_type (the processor type Ardour saves; lxvst when
# unset).

# The pixels of one X window as a PNG-free summary: width, height and the number of distinct
# colours in the bottom `rows` rows (where the plug-in's view sits below Ardour's toolbar).
window_colours() {
    local window=$1 rows=$2
    xwd -silent -id "$window" >"$work/window.xwd"
    "$python" - "$work/window.xwd" "$rows" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
h = struct.unpack(">25I", data[:100])
header, width, height, bytes_per_line, colours = h[0], h[4], h[5], h[12], h[19]
rows = min(int(sys.argv[2]), height)
start = header + colours * 12
seen = set()
for y in range(height - rows, height):
    line = data[start + y * bytes_per_line: start + y * bytes_per_line + width * 4]
    seen.update(line[i:i + 3] for i in range(0, len(line), 4))
print(width, height, len(seen))
EOF
}

gui_check() {
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.05
    done
    local display
    display=":$(tr -d '[:space:]' <"$work/display")"
    [ "$display" != ":" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=$display

    if [ -n "${probe:-}" ]; then
        local answer=0
        "$probe" "$work/vst/talvo.so" || answer=$?
        if [ "$answer" -eq 2 ] && [ -z "${TALVO_ARDOUR_FORCE_GUI:-}" ]; then
            echo "skipped: Talvo's effEditOpen gives no view yet"
            exit 77
        fi
        [ "$answer" -eq 0 ] || [ "$answer" -eq 2 ] || fail "the editor probe failed"
    fi

    # A user who has run Ardour before, with the silent Dummy engine chosen and started at once.
    mkdir -p "$HOME/.config/ardour7"
    touch "$HOME/.config/ardour7/.a7"
    cat >"$HOME/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
    # Talvo's window marked open with the plug-in's own GUI, as Ardour saves it.
    "$python" - "$session/$name.ardour" "${plugin_type:-lxvst}" <<'EOF' || fail "marking Talvo's window open"
import re, sys
path, kind = sys.argv[1], sys.argv[2]
xml = open(path).read()
route = re.search(r'<Route [^>]*id="(\d+)" name="Talvo"', xml).group(1)
processor = re.search(r'<Processor id="(\d+)" name="Talvo"[^>]*type="%s"' % kind, xml).group(1)
window = ('  <Extra>\n    <UI>\n      <Window name="P-%s-%s" visible="1" x-off="0" y-off="0" '
          'x-size="-1" y-size="-1" custom-ui="1"/>\n    </UI>\n  </Extra>\n' % (route, processor))
if "<Extra>" in xml:
    sys.exit("the session already holds GUI state")
open(path, "w").write(xml.replace("</Session>", window + "</Session>"))
EOF

    timeout 180 ardour -a -n "$session/$name.ardour" >"$work/gui.log" 2>&1 &
    pids+=($!)
    local window="" _
    for _ in $(seq 90); do
        window=$(xdotool search --name '^Talvo: ' 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 1
    done
    [ -n "$window" ] || fail "Ardour opened no window for Talvo (log: $(tail -5 "$work/gui.log"))"
    echo "window: $(xdotool getwindowname "$window")"

    # Until the editor has drawn its first frame, for at most a minute.
    local width height colours deadline=$((SECONDS + 60))
    while :; do
        read -r width height colours < <(window_colours "$window" 580)
        [ "$colours" -ge 16 ] && xwininfo -tree -id "$window" | grep -q ' 640x580+' && break
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.5
    done
    echo "window ${width} x ${height}, ${colours} colours in the editor area"
    # Ardour's generic controls for 61 parameters fill a much larger window; the plug-in's own
    # view is its 640 x 580 panel under Ardour's toolbar.
    [ "$width" -eq 640 ] && [ "$height" -ge 580 ] && [ "$height" -le 680 ] ||
        fail "the window is not Talvo's 640 x 580 editor"
    xwininfo -tree -id "$window" | grep -q ' 640x580+' ||
        fail "no 640 x 580 view inside Ardour's window"
    [ "$colours" -ge 16 ] || fail "the editor area is blank ($colours colours)"
    echo "Ardour shows Talvo's own editor"
}
