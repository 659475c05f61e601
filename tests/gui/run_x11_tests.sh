#!/usr/bin/env bash
# Runs the X11 back end tests on a private virtual X server, or on the current display when
# Xvfb is not installed. Exits 77 (the test is skipped) when there is no X server to use or
# xdotool is missing.
set -u
test_binary=$1
shift
if ! command -v xdotool >/dev/null 2>&1; then
    echo "xdotool is not installed: X11 tests skipped"
    exit 77
fi
if ! command -v Xvfb >/dev/null 2>&1; then
    if [ -n "${DISPLAY:-}" ]; then
        exec "$test_binary" "$@"
    fi
    echo "neither DISPLAY nor Xvfb: X11 tests skipped"
    exit 77
fi

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# Xvfb picks a free display itself (other servers may run on this machine) and writes its
# number to the descriptor once it accepts clients. Without -noreset it would reset whenever its
# last client disconnects, racing the next test's connection.
# Screen 0 has the 32-bit pixels the surface uses; screen 1 (16 bits) needs conversion.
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
for screen in 0 1; do
    echo "screen $screen:"
    DISPLAY=":$display.$screen" "$test_binary" "$@" || exit 1
done
