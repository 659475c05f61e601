#!/usr/bin/env bash
# Builds Talvo and renders its built-in demo through the plug-in to demo.wav. Arguments go to
# talvo-render (for example --plot demo.png or --format float).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
build/release/tools/talvo-render/talvo-render -o demo.wav "$@"
