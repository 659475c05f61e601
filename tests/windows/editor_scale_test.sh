#!/usr/bin/env bash
# talvo.dll's editor at the window's DPI under Wine, in a prefix whose screen is at 192 dpi:
#  - in a per-monitor-aware host the size query answers 1280 x 1160 before and after the open,
#    and the panel is drawn at 200 %;
#  - a DPI change of the editor's window and back before the idle changes nothing; one to 144
#    resizes it through audioMasterSizeWindow to 960 x 870, drawn at 150 %;
#  - the zoom menu (a real right-click on the logo and a click on 100 %) resizes it through
#    audioMasterSizeWindow to 640 x 580 and saves the choice, after which a DPI change is
#    ignored: the user's choice rules;
#  - a host's own scale (125 %, as the CLAP and VST 3 front ends pass theirs) rules over the
#    screen's and over a DPI change;
#  - in a host window made DPI-unaware (Windows makes the editor's child unaware with it) the
#    open panel is at 100 %, though the screen is at 192 dpi.
# Needs an X display (Xvfb) of at least 1300 x 1200 and WINEPREFIX set to such a prefix.
#     editor_scale_test.sh <editor_scale_host.exe> <talvo.dll> <background.bmp>
set -euo pipefail
host_exe=$1
plugin=$2
background=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/log
stop=$work/stop
dpi=$work/dpi
# The zoom choice goes to a settings file of this test's own.
export XDG_CONFIG_HOME=$work/config
settings=$XDG_CONFIG_HOME/talvo/editor.conf

out() { tr -d '\r' <"$log"; }
fail() {
    echo "editor scale test FAILED ($plugin): $*"
    echo "--- host output:"
    out
    exit 1
}
# Waits up to 60 s for a line matching the pattern, or for its count-th match.
wait_for() {
    local pattern=$1 count=${2:-1}
    for _ in $(seq 300); do
        [ "$(out | grep -c -E "$pattern")" -ge "$count" ] && return 0
        kill -0 "$host_pid" 2>/dev/null || break
        sleep 0.2
    done
    [ "$(out | grep -c -E "$pattern")" -ge "$count" ] || fail "no line '$pattern' (#$count)"
}
# The last background check drew the bitmap: at least 70 % of the samples match.
background_shown() {
    read -r _ matching _ sampled < <(out | grep '^background' | tail -1)
    [ "$sampled" -gt 0 ] && [ $((matching * 10)) -ge $((sampled * 7)) ] ||
        fail "the panel is not the background bitmap at $1 ($matching of $sampled)"
    echo "  at $1: background $matching of $sampled"
}
expect_line() { out | grep -q -x "$1" || fail "no line '$1'"; }
start_host() {
    : >"$log"
    rm -f "$stop" "$dpi"
    # The zoom menu's 175 % item when the menu opens at the logo's (300, 60): its fill, unmarked.
    "$wine64" "$host_exe" "$plugin" 50 "$background" "$stop" "$dpi" 303 125 "$@" >"$log" 2>&1 &
    host_pid=$!
}
# DPI changes for the host to send the editor's window, in one file that appears whole.
send_dpi() {
    echo "$@" >"$dpi.new"
    mv "$dpi.new" "$dpi"
}
stop_host() {
    touch "$stop"
    wait_for '^done'
    wait "$host_pid" || fail "the host ended with an error"
}

. "$(dirname "$0")/../../scripts/wine-env.sh"

start_host
wait_for '^background'
expect_line "system dpi 192"
expect_line "size before-open 1280 1160"
expect_line "size open 1280 1160"
background_shown "200 % (192 dpi)"
read -r _ x y _ _ < <(out | grep '^open')

# To another monitor and back between two idles.
send_dpi 144 192
wait_for '^settled'
[ "$(out | grep -c '^sizeWindow')" -eq 0 ] || fail "a DPI change and back resized the panel"

send_dpi 144
wait_for '^size resized'
expect_line "sizeWindow 960 870"
expect_line "size resized 960 870"
wait_for '^background' 2
background_shown "150 % (a DPI change to 144)"

# The menu at 150 %: the logo's (300, 60) is at (450, 90) of the window.
xdotool mousemove $((x + 450)) $((y + 90)) click 3
wait_for '^pixel 303 125 28282C$'
# The 100 % item, the list's first, at (332, 70) of the panel.
xdotool mousemove $((x + 498)) $((y + 105)) click 1
wait_for '^size resized' 2
expect_line "sizeWindow 640 580"
expect_line "size resized 640 580"
wait_for '^background' 3
background_shown "100 % (the zoom menu)"
[ "$(cat "$settings" 2>/dev/null)" = "scale=100" ] ||
    fail "the choice was not saved ($(cat "$settings" 2>/dev/null || echo no file))"

send_dpi 192
wait_for '^settled' 3
[ "$(out | grep -c '^sizeWindow')" -eq 2 ] || fail "a DPI change overrode the user's choice"
stop_host

rm -rf "$XDG_CONFIG_HOME"
start_host host-scale=125
wait_for '^background'
expect_line "size before-open 800 725"
expect_line "size open 800 725"
background_shown "125 % (the host's)"
send_dpi 144
wait_for '^settled'
[ "$(out | grep -c '^sizeWindow')" -eq 0 ] || fail "a DPI change overrode the host's scale"
stop_host

start_host unaware
wait_for '^size open'
expect_line "size open 640 580"
stop_host

echo "editor scale test passed ($plugin)"
