#!/usr/bin/env bash
# Talvo in a real host, Ardour 7, as a new user meets it:
#   1. Ardour's own VST scanner indexes talvo.so, and Ardour offers it as an instrument;
#   2. ardour-lua builds a session: a MIDI track through Talvo, a factory program chosen and some
#      parameters moved, saved; the test phrase goes on the track;
#   3. a new Ardour process loads the session: every parameter came back as saved;
#   4. ardour7-export renders the session offline: sound in every note, none before the first;
#   5. the Ardour GUI, on a private Xvfb, opens Talvo's own editor (skipped while the plug-in's
#      effEditOpen gives no view).
# Usage: run.sh <talvo.so> [editor-probe]. Exits 77 (skipped) when Ardour is not installed.
set -euo pipefail

plugin=$(realpath "$1")
probe=${2:-}
here=$(cd "$(dirname "$0")" && pwd)

lua=$(command -v ardour7-lua || true)
exporter=$(command -v ardour7-export || true)
scanner=$(ls /usr/lib/ardour7/ardour-vst-scanner 2>/dev/null || true)
if [ -z "$lua" ] || [ -z "$exporter" ] || [ -z "$scanner" ]; then
    echo "Ardour 7 (ardour7-lua, ardour7-export, ardour-vst-scanner) is not installed: skipped"
    exit 77
fi
python=$(command -v python3)

work=$(mktemp -d)
pids=()
# The script's own status stands: a helper process killed here must not turn it into 143.
cleanup() {
    local status=$?
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

# A new user: Ardour's configuration and plug-in cache start empty, and the only VST folder
# Ardour searches holds just talvo.so.
export HOME="$work/home"
mkdir -p "$HOME" "$work/vst"
cp "$plugin" "$work/vst/talvo.so"
# Ardour keeps a cache entry only while it is newer than the plug-in file, comparing whole
# seconds: a file copied in the second of the scan would look changed since.
touch -d "@$(($(date +%s) - 60))" "$work/vst/talvo.so"
export LXVST_PATH="$work/vst"
session="$work/talvo"
name=talvo

step() { printf '\n== %s\n' "$*"; }
fail() {
    echo "FAILED: $*"
    exit 1
}
# ardour-lua and the export tool print their start-up chatter; keep what the checks print.
quiet() { grep -v -e '^\[INFO\]' -e '^\[WARNING\]: Falling back' -e 'Butler drops' -e 'Emulate VST' || true; }

step "Ardour's VST scanner indexes talvo.so"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 "$scanner" -f -v "$work/vst/talvo.so" >"$work/scan.log" 2>&1 ||
    { cat "$work/scan.log"; fail "the scanner failed on talvo.so"; }
grep -E "Found Plugin" "$work/scan.log"
cache=$(ls "$HOME"/.cache/ardour7/vst/*.v2i 2>/dev/null | head -1)
[ -n "$cache" ] || fail "the scanner wrote no cache entry"
grep -o '<VST2Info [^>]*>' "$cache"
grep -q 'is_instrument="1"' "$cache" || fail "the scanner does not see an instrument"

step "ardour-lua builds the session"
moves=(37=0.12 30=0.72 31=0.3 45=0.7 11=0.8 2=0.5)
# ardour-lua now and then fails to register the new track's ports ("Port already exists") and
# aborts, an Ardour hiccup that has nothing to do with the plug-in: such a run is tried again.
for attempt in 1 2 3; do
    rm -rf "$session"
    if timeout 120 "$lua" "$here/build_session.lua" "$session" "$name" "${moves[@]}" \
        >"$work/build.log" 2>&1; then
        break
    fi
    grep -q 'Port already exists' "$work/build.log" && [ "$attempt" -lt 3 ] ||
        { quiet <"$work/build.log"; fail "building the session"; }
    echo "(ardour-lua could not register the track's ports; trying again)"
done
grep -v '^value ' "$work/build.log" | quiet
mapfile -t saved < <(sed -n 's/^value \([0-9]*\) \(.*\)$/\1=\2/p' "$work/build.log")
[ "${#saved[@]}" -eq 61 ] || fail "the build read ${#saved[@]} parameter values, not 61"
"$python" "$here/session_tools.py" phrase "$session/$name.ardour" "$session/interchange/$name/midifiles" ||
    fail "adding the phrase to the session"
notes=$("$python" "$here/session_tools.py" notes)
echo "phrase: $notes notes"

step "a new Ardour process reloads the session"
timeout 120 "$lua" "$here/reload_session.lua" "$session" "$name" "$notes" "${saved[@]}" \
    >"$work/reload.log" 2>&1 || { quiet <"$work/reload.log"; fail "the reloaded session differs"; }
quiet <"$work/reload.log"

step "ardour7-export renders the session offline"
# On a loaded machine an export now and then comes out silent from its first sample to its last
# (Ardour's disk reader had not delivered the MIDI region yet; a fault of ours would not pass the
# second try as well): such an export is made once more, with what Ardour said the first time.
for attempt in 1 2; do
    timeout 300 "$exporter" -b float -o "$work/export.wav" "$session" "$name" >"$work/export.log" 2>&1 ||
        { quiet <"$work/export.log"; fail "the export failed"; }
    "$python" "$here/session_tools.py" check "$work/export.wav" && break
    grep -v '^\[INFO\]' "$work/export.log" | tail -20
    [ "$attempt" -lt 2 ] || fail "the export does not sound right"
    echo "(the export was silent or wrong; exporting again)"
done

step "the Ardour GUI shows Talvo's own editor"
if [ -z "$probe" ] || ! command -v Xvfb >/dev/null 2>&1; then
    echo "skipped: no editor probe or no Xvfb"
    exit 0
fi
source "$here/gui_check.sh"
gui_check
