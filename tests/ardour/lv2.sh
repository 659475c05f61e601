#!/usr/bin/env bash
# talvo.lv2 in a real host, Ardour 7, as a new user meets it:
#   1. Ardour's plug-in manager finds the bundle and offers Talvo as an LV2 instrument;
#   2. ardour-lua builds a session: a MIDI track through Talvo, the factory preset "SawLead 1"
#      chosen and some controls moved, saved; the test phrase goes on the track;
#   3. a new Ardour process loads the session: every control came back as saved, and the chosen
#      preset with them;
#   4. ardour7-export renders the session offline: sound in every note, none before the first;
#   5. the Ardour GUI, on a private Xvfb, opens Talvo's own editor.
# Usage: lv2.sh <talvo.lv2>. Exits 77 (skipped) when Ardour or Xvfb is not installed.
set -euo pipefail

bundle=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/find_ardour.sh"
find_ardour

source "$here/session_steps.sh"

# A new user: Ardour's configuration starts empty, and the only LV2 plug-in it can find is this
# build's bundle.
export HOME="$work/home"
# The configuration goes with it (Ardour's and Talvo's editor settings), whatever the caller's.
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME"
source "$here/../lv2/lv2_path.sh"
make_lv2_path "$bundle" "$work/lv2"
export TALVO_PLUGIN_TYPE=LV2
session="$work/talvo"
name=talvo
probe=""
plugin_type=lv2

step "ardour-lua finds talvo.lv2 and builds the session"
# A toggle and a choice among the moves: Ardour keeps those on their steps.
build_session control 37=0.12 30=0.72 31=0.3 45=0.7 11=1 19=0.75 2=0.5
grep -q 'type="lv2" unique-id="urn:quillfen:talvo"' "$session/$name.ardour" ||
    fail "the session holds no talvo.lv2"
add_phrase

step "a new Ardour process reloads the session"
TALVO_EXPECT_PRESET="SawLead 1" reload_session

step "ardour7-export renders the session offline"
export_session

step "the Ardour GUI shows Talvo's own editor"
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "skipped: no Xvfb"
    exit 77
fi
source "$here/gui_check.sh"
gui_check
