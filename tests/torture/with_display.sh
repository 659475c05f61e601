#!/usr/bin/env bash
# Runs the torture suite with a private virtual X server with two screens (24 and 16 bits), so
# the editor is also opened in real windows; without Xvfb on the current display, if any, and
# otherwise with the editor opened without a window only.
set -u
program=$1
shift
if ! command -v Xvfb >/dev/null 2>&1; then
    exec "$program" "$@"
fi
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# Xvfb picks a free display and writes its number to descriptor 3 once it accepts clients;
# -noreset keeps it from resetting whenever its last client goes.
Xvfb -displayfd 3 -screen 0 800x600x24 -screen 1 800x600x16 -nolisten tcp -noreset \
    3>"$work/display" >"$work/log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 400); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
done
display=$(tr -d '[:space:]' <"$work/display")
if [ -z "$display" ]; then
    echo "Xvfb did not start:"
    cat "$work/log"
    exit 1
fi
DISPLAY=":$display" "$program" "$@"
