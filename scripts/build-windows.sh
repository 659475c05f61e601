#!/usr/bin/env bash
# Builds talvo.dll and talvo.clap for 64-bit and 32-bit Windows hosts with the mingw-w64 cross
# compilers (installing them first if needed):
#     build/windows-x64/talvo.dll, talvo.clap   for 64-bit hosts
#     build/windows-x86/talvo.dll, talvo.clap   for 32-bit hosts
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-windows-deps.sh --compilers
for arch in x64 x86; do
    cmake --preset "windows-$arch" >/dev/null
    cmake --build --preset "windows-$arch" -j "$(nproc)" --target talvo talvo_clap
done
ls -l build/windows-x64/talvo.dll build/windows-x86/talvo.dll \
    build/windows-x64/talvo.clap build/windows-x86/talvo.clap
