#!/usr/bin/env bash
# Installs what the Windows builds and their tests need on Debian 12: the mingw-w64 cross
# compilers (posix thread model), GoogleTest's sources, 64-bit and 32-bit Wine, Xvfb and
# xdotool. Safe to run again. With --compilers, only what building the DLLs needs.
set -euo pipefail
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ "${1:-}" != "--compilers" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386 # for 32-bit Wine
fi
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest)
if [ "${1:-}" != "--compilers" ]; then
    packages+=(wine wine64 wine32:i386 xvfb xauth xdotool python3)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
