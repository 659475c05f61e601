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

source "$(dirname "$0")/../support/private_xvfb.sh"
start_private_xvfb || exit 1
for screen in 0 1; do
    echo "screen $screen:"
    DISPLAY=":$display.$screen" "$test_binary" "$@" || exit 1
done
