#!/usr/bin/env bash
# Builds Talvo and renders its built-in demo through the plug-in to demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ -x build/release/tools/talvo-render/talvo-render ]; then
    build/release/tools/talvo-render/talvo-render -o demo.wav "$@"
else
    build/release/tools/talvo-info/talvo-info build/release/talvo.so
fi
