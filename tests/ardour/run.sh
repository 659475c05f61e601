#!/usr/bin/env bash
# Talvo in a real host, Ardour 7, as a new user meets it:
#   1. Ardour's own VST scanner indexes talvo.so, and Ardour offers it as an instrument;
#   2. ardour-lua builds a session: a MIDI track through Talvo, a factory program chosen and some
#      parameters moved, saved; the test phrase goes on the track;
#   3. a new Ardour process loads the session: every parameter came back as saved;
#   4. ardour7-export renders the session offline: sound in every note, none before the first;
#   5. the Ardour GUI, on a private Xvfb, opens Talvo's own editor.
# Usage: run.sh <talvo.so> [editor-probe]. Exits 77 (skipped) when Ardour or Xvfb is not
# installed, or the plug-in's effEditOpen gives no view.
set -euo pipefail

plugin=$(realpath "$1")
probe=${2:-}
here=$(cd "$(dirname "$0")" && pwd)

source "$here/find_ardour.sh"
find_ardour ardour-vst-scanner

source "$here/session_steps.sh"

# A new user: Ardour's configuration and plug-in cache start empty, and the only VST folder
# Ardour searches holds just talvo.so.
export HOME="$work/home"
# The configuration goes with it (Ardour's and Talvo's editor settings), whatever the caller's.
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME" "$work/vst"
cp "$plugin" "$work/vst/talvo.so"
# Ardour keeps a cache entry only while it is newer than the plug-in file, comparing whole
# seconds: a file copied in the second of the scan would look changed since.
touch -d "@$(($(date +%s) - 60))" "$work/vst/talvo.so"
export LXVST_PATH="$work/vst"
session="$work/talvo"
name=talvo

step "Ardour's VST scanner indexes talvo.so"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 "$scanner" -f -v "$work/vst/talvo.so" >"$work/scan.log" 2>&1 ||
    { cat "$work/scan.log"; fail "the scanner failed on talvo.so"; }
grep -E "Found Plugin" "$work/scan.log"
cache=$(ls "$HOME"/.cache/ardour7/vst/*.v2i 2>/dev/null | head -1)
[ -n "$cache" ] || fail "the scanner wrote no cache entry"
grep -o '<VST2Info [^>]*>' "$cache"
grep -q 'is_instrument="1"' "$cache" || fail "the scanner does not see an instrument"

step "ardour-lua builds the session"
build_session parameter 37=0.12 30=0.72 31=0.3 45=0.7 11=0.8 2=0.5
add_phrase

step "a new Ardour process reloads the session"
reload_session

step "ardour7-export renders the session offline"
export_session

step "the Ardour GUI shows Talvo's own editor"
if [ -z "$probe" ] || ! command -v Xvfb >/dev/null 2>&1; then
    echo "skipped: no editor probe or no Xvfb"
    exit 77
fi
source "$here/gui_check.sh"
gui_check
