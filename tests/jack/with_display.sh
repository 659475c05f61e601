#!/usr/bin/env bash
# Runs a command on a private Xvfb of its own, stopped afterwards; TALVO_PRIVATE_DISPLAY tells
# the window tests that they may open windows there.
set -euo pipefail
source "$(dirname "$0")/../support/private_xvfb.sh"
start_private_xvfb
DISPLAY=":$display" TALVO_PRIVATE_DISPLAY=1 "$@"
