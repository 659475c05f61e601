#!/usr/bin/env bash
# Runs a command on a private Xvfb of its own, stopped afterwards; TALVO_PRIVATE_DISPLAY tells
# the window tests that they may open windows there.
set -euo pipefail
source "$(dirname "$0")/../support/private_xvfb.sh"
PRIVATE_XVFB_SIZE=1024x768 start_private_xvfb # room for the whole window, 640 x 678
DISPLAY=":$display" TALVO_PRIVATE_DISPLAY=1 "$@"
