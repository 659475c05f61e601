#!/usr/bin/env bash
# Runs a command with DISPLAY on a private Xvfb of its own, stopped afterwards.
set -euo pipefail
source "$(dirname "$0")/../support/private_xvfb.sh"
start_private_xvfb
DISPLAY=":$display" "$@"
