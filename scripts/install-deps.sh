#!/usr/bin/env bash
# Installs what building and testing Talvo needs on Debian 12. Safe to run again.
set -euo pipefail
packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libx11-dev libsndfile1-dev libpng-dev
    xvfb xauth xdotool x11-apps
    python3 python3-pil fonts-liberation
    jackd2 libjack-jackd2-dev libasound2-dev
    lv2-dev sordi lilv-utils liblilv-dev
    dpf-source # DPF's VST 3 declarations, against which tests/vst3 checks ours
    dpkg-dev fakeroot lintian zip unzip
    git clang-format # the format check lists the sources with git
    mount            # the JACK tests' own /dev/shm (tests/support/private_shm.sh)
    clang-14 libclang-rt-14-dev # the libFuzzer targets (scripts/fuzz-smoke.sh)
)
# LV2 (tests/lv2): the LV2 headers and data with lv2_validate and its validator,
# lilv with lv2info, a JACK server for jalv. Real hosts: Ardour 7 (tests/ardour; about 50 packages
# and 32 MB without its recommendations) and jalv (tests/lv2; it brings GTK 3 and Qt 5), installed
# in CI or when TALVO_WITH_ARDOUR=1; their tests are skipped where they are missing (the ci
# preset's configure stops instead).
if [ "${CI:-}" = "true" ] || [ "${TALVO_WITH_ARDOUR:-}" = "1" ]; then
    packages+=(ardour x11-utils jalv)
fi
# Qtractor, whose plug-in scanner loads talvo.clap in tests/clap: the same way, with
# TALVO_WITH_QTRACTOR=1; the test is skipped where it is missing (not under the ci preset).
if [ "${CI:-}" = "true" ] || [ "${TALVO_WITH_QTRACTOR:-}" = "1" ]; then
    packages+=(qtractor)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
