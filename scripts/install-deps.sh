#!/usr/bin/env bash
# Installs what building and testing Talvo needs on Debian 12. Safe to run again.
set -euo pipefail
packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libx11-dev libsndfile1-dev libpng-dev
    xvfb xauth xdotool x11-apps
    python3 python3-pil fonts-liberation
    jackd2 libjack-jackd2-dev
    dpkg-dev fakeroot lintian zip
)
# Ardour 7, the real host of tests/ardour: installed in CI (about 50 packages and 32 MB without
# its recommendations) or when TALVO_WITH_ARDOUR=1; the test is skipped where it is missing.
if [ "${CI:-}" = "true" ] || [ "${TALVO_WITH_ARDOUR:-}" = "1" ]; then
    packages+=(ardour x11-utils)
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
