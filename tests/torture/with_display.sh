#!/usr/bin/env bash
# Runs the torture suite on a private virtual X server with two screens, so that the editor is
# also opened in real windows; without Xvfb on the current display, if any, and otherwise with
# the editor opened without a window only.
set -u
program=$1
shift
if ! command -v Xvfb >/dev/null 2>&1; then
    exec "$program" "$@"
fi
source "$(dirname "$0")/../support/private_xvfb.sh"
start_private_xvfb || exit 1
DISPLAY=":$display" "$program" "$@"
