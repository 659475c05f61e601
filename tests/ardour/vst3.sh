#!/usr/bin/env bash
# talvo.vst3 in a real host, Ardour 7, as a new user meets it:
#   1. Ardour's VST3 scanner finds the bundle and lists Talvo as an instrument by Quillfen;
#   2. ardour-lua builds a session: a MIDI track through Talvo, the factory program "SawLead 1"
#      chosen from its program list and some parameters moved, saved; the test phrase goes on
#      the track;
#   3. a new Ardour process loads the session: every parameter came back as saved;
#   4. ardour7-export renders the session offline: sound in every note, none before the first;
#   5. the Ardour GUI, on a private Xvfb, opens Talvo's own editor through the plug-in view.
# Usage: vst3.sh <talvo.vst3>. Exits 77 (skipped) when Ardour is not installed.
set -euo pipefail

bundle=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/find_ardour.sh"
find_ardour ardour-vst3-scanner

source "$here/session_steps.sh"

# A new user: Ardour's configuration and plug-in cache start empty, and the only VST3 folder
# Ardour searches holds just this build's bundle.
export HOME="$work/home"
# The configuration goes with it (Ardour's and Talvo's editor settings), whatever the caller's.
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME" "$work/vst3"
cp -r "$bundle" "$work/vst3/talvo.vst3"
# Ardour keeps a cache entry only while it is newer than the bundle, comparing whole seconds: a
# bundle copied in the second of the scan would look changed since.
find "$work/vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +
export VST3_PATH="$work/vst3"
export TALVO_PLUGIN_TYPE=VST3
session="$work/talvo"
name=talvo
probe=""
plugin_type=vst3

step "Ardour's VST3 scanner lists talvo.vst3"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 "$scanner" -f -v "$work/vst3/talvo.vst3" \
    >"$work/scan.log" 2>&1 || { cat "$work/scan.log"; fail "the scanner failed on talvo.vst3"; }
grep -E "Found Plugin" "$work/scan.log" || fail "the scanner found no plug-in"
cache=$(ls "$HOME"/.cache/ardour7/vst/*.v3i 2>/dev/null | head -1)
[ -n "$cache" ] || fail "the scanner wrote no cache entry"
grep -o '<VST3Info [^>]*>' "$cache"
grep -q 'name="Talvo" vendor="Quillfen" category="Instrument|Synth"' "$cache" ||
    fail "the scanner does not list Talvo as Quillfen's instrument"
grep -q 'n_outputs="2".*n_midi_inputs="1"' "$cache" || fail "the scanner sees other buses"

step "ardour-lua builds the session"
build_session parameter 37=0.12 30=0.72 31=0.3 45=0.7 11=1 19=0.75 2=0.5
grep -q 'type="vst3"' "$session/$name.ardour" || fail "the session holds no talvo.vst3"
add_phrase

step "a new Ardour process reloads the session"
reload_session

step "ardour7-export renders the session offline"
export_session

step "the Ardour GUI shows Talvo's own editor"
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "skipped: no Xvfb"
    exit 77
fi
source "$here/gui_check.sh"
gui_check
