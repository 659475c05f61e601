#!/usr/bin/env bash
# The Debian package as a user gets it: made from the build tree, checked by lintian, unpacked into
# a scratch root (dpkg -x), and the installed programs run from there: talvo-render finds the
# installed plug-in next to itself, renders with it, and finds it by name through VST_PATH.
#     bash tests/packaging/package_test.sh BUILD_DIR
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

deb=$(bash "$source_dir/scripts/make-deb.sh" "$build" "$work/dist")
echo "package: $(basename "$deb")"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | tee "$work/files"
for f in /usr/lib/vst/talvo.so /usr/bin/talvo-render /usr/bin/talvo \
    /usr/share/man/man1/talvo-render.1.gz /usr/share/man/man1/talvo.1.gz \
    /usr/share/applications/talvo.desktop /usr/share/icons/hicolor/scalable/apps/talvo.svg \
    /usr/share/doc/talvo/copyright; do
    grep -qx "$f" "$work/files" || fail "the package lacks $f"
done
if [ -d "$build/talvo.lv2" ]; then
    for f in manifest.ttl talvo.ttl talvo_ui.ttl presets.ttl talvo_lv2.so talvo_lv2_ui.so; do
        grep -qx "/usr/lib/lv2/talvo.lv2/$f" "$work/files" || fail "the package lacks the LV2 $f"
    done
fi
if [ -d "$build/talvo.vst3" ]; then
    grep -qx "/usr/lib/vst3/talvo.vst3/Contents/x86_64-linux/talvo.so" "$work/files" ||
        fail "the package lacks the VST 3 bundle"
fi
dpkg-deb -f "$deb" Depends | grep -q 'libjack' || fail "no JACK library among the dependencies"
dpkg-deb -f "$deb" Depends | grep -q 'libasound2' || fail "no ALSA library among the dependencies"

# Lintian's errors fail the test; its warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"

root="$work/root"
dpkg -x "$deb" "$root"
# The licence, in Debian's machine-readable form, with the same text as the sources' LICENSE.
copyright="$root/usr/share/doc/talvo/copyright"
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
    fail "the copyright file is not in the machine-readable format"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file names no Expat (MIT) licence"
diff <(sed -n '/^Permission/,$p' "$source_dir/LICENSE") \
    <(sed -n '/^ Permission/,$p' "$copyright" | sed 's/^ //; s/^\.$//') >/dev/null ||
    fail "the copyright file's licence text differs from LICENSE"
# The menu starts talvo connected, whichever sound system it finds.
grep -qx 'Exec=talvo --connect' "$root/usr/share/applications/talvo.desktop" ||
    fail "the menu entry does not start talvo with --connect"
render="$root/usr/bin/talvo-render"
! grep -qa "$(realpath "$build")" "$render" || fail "talvo-render holds a path of the build tree"
cd "$work"
info=$("$render" --info) || fail "talvo-render --info: $info"
echo "$info" | grep -qx "file: *$root/usr/lib/vst/talvo.so" || fail "not the installed plug-in: $info"
echo "$info" | grep -q "effect name: *Talvo" || fail "--info: $info"
"$render" -q --program "SawLead 1" -o "$work/demo.wav" || fail "the render"
[ "$(stat -c %s "$work/demo.wav")" -gt 100000 ] || fail "the render is too short"
VST_PATH="$work/nothing:$root/usr/lib/vst" "$render" --plugin talvo --info | grep -q "Talvo" ||
    fail "--plugin talvo through VST_PATH"
XDG_CONFIG_HOME="$work/config" "$root/usr/bin/talvo" --list-programs | grep -q " 41  SawLead 1" ||
    fail "the installed talvo lists no programs"
# Each manual page names every option its program's --help lists.
for tool in talvo-render talvo; do
    page=$(zcat "$root/usr/share/man/man1/$tool.1.gz" | sed 's/\\-/-/g')
    for option in $(XDG_CONFIG_HOME="$work/config" "$root/usr/bin/$tool" --help |
        grep -o -- '--[a-z][a-z-]*' | sort -u); do
        grep -q -- "$option" <<<"$page" || fail "man $tool does not describe $option"
    done
done
echo "the installed package works"
