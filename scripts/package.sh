#!/usr/bin/env bash
# Builds Talvo's packages into dist/:
#     dist/talvo_<version>_amd64.deb     the Debian package: plug-ins, talvo, talvo-render
#     dist/talvo_<version>_windows.zip   both Windows DLLs (and CLAP files when built), one VST 3
#                                        bundle holding both architectures, a read-me and the
#                                        licence
# Options: --preset NAME  the Linux build to package (default release; CI gives ci)
#          --no-windows   the Debian package only
set -euo pipefail
cd "$(dirname "$0")/.."
preset=release
windows=1
while [ $# -gt 0 ]; do
    case "$1" in
    --preset) preset=$2; shift 2 ;;
    --no-windows) windows=0; shift ;;
    *) echo "usage: bash scripts/package.sh [--preset NAME] [--no-windows]" >&2; exit 2 ;;
    esac
done
bash scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
version=$(sed -n 's/^project(Talvo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p dist
deb=$(bash scripts/make-deb.sh "build/$preset" dist)
lintian --fail-on error "$deb"
echo "$deb"
dpkg-deb -c "$deb" | awk '{print "    " $6}' | grep -v '/$'

[ "$windows" = 1 ] || exit 0
bash scripts/build-windows.sh >/dev/null
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top="$stage/talvo-$version-windows"
for arch in x64 x86; do
    mkdir -p "$top/$arch"
    cp "build/windows-$arch/talvo.dll" "$top/$arch/"
    find "build/windows-$arch" -maxdepth 1 -name '*.clap' -exec cp {} "$top/$arch/" \;
    # The VST 3 bundle is one folder for both: each build adds its Contents/<architecture>.
    if [ -d "build/windows-$arch/talvo.vst3" ]; then
        mkdir -p "$top/talvo.vst3"
        cp -r "build/windows-$arch/talvo.vst3/." "$top/talvo.vst3/"
    fi
done
sed "s/@VERSION@/$version/" packaging/windows/README.txt | sed 's/$/\r/' >"$top/README.txt"
sed 's/$/\r/' LICENSE >"$top/LICENSE.txt"
zip="$PWD/dist/talvo_${version}_windows.zip"
rm -f "$zip"
(cd "$stage" && zip -q -r -X "$zip" "talvo-$version-windows")
unzip -l "$zip" | grep -q "talvo-$version-windows/LICENSE.txt" || { echo "no licence in $zip" >&2; exit 1; }
echo "$zip"
unzip -l "$zip" | sed -n '4,$p' | head -n -2
