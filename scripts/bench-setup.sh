#!/usr/bin/env bash
# Installs what the voice benches compare against and measure with (not needed to build or test,
# and not run in CI): the peer instruments Nekobi (dpf-plugins-vst) and amsynth, valgrind for the
# instruction counts, and taskset (util-linux) for pinning. Safe to run again.
set -euo pipefail
packages=(amsynth dpf-plugins-vst valgrind util-linux python3)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
for file in /usr/lib/vst/Nekobi-vst.so /usr/lib/vst/amsynth_vst.so; do
    [ -f "$file" ] || { echo "missing after install: $file" >&2; exit 1; }
done
echo "peer instruments: /usr/lib/vst/Nekobi-vst.so /usr/lib/vst/amsynth_vst.so"
