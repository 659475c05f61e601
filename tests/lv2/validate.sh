#!/usr/bin/env bash
# The bundle as LV2's own tools see it: lv2_validate checks every .ttl file against the
# specification's data; lv2info lists the plug-in, its 65 ports, its 64 presets and its editor.
# Usage: validate.sh <talvo.lv2>. Exits 77 (skipped) when the tools are missing.
set -euo pipefail
bundle=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
for tool in lv2_validate sord_validate lv2info; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*"
    exit 1
}

echo "== lv2_validate"
lv2_validate "$bundle"/*.ttl >"$work/validate.log" 2>&1 || true
cat "$work/validate.log"
grep -q '^Found 0 errors' "$work/validate.log" || fail "lv2_validate found errors"
! grep -v 'Skipping file' "$work/validate.log" | grep -qi -e 'error:' -e 'warning' ||
    fail "lv2_validate complained"

echo "== lv2info"
source "$here/lv2_path.sh"
make_lv2_path "$bundle" "$work/lv2"
lv2info urn:quillfen:talvo >"$work/info.log" 2>&1 || { cat "$work/info.log"; fail "lv2info"; }
head -25 "$work/info.log"
grep -q 'Name: *Talvo$' "$work/info.log" || fail "no name"
grep -q 'Class: *Instrument Plugin' "$work/info.log" || fail "not an instrument"
grep -q 'ui#X11UI' "$work/info.log" || fail "no X11 UI"
grep -q 'Binary: .*/talvo.lv2/talvo_lv2_ui.so' "$work/info.log" || fail "no UI binary"
ports=$(grep -c '^	Port [0-9]*:' "$work/info.log")
[ "$ports" -eq 65 ] || fail "$ports ports, not 65"
presets=$(sed -n '/Presets:/,/^$/p' "$work/info.log" | sed '1d;/^$/d' | wc -l)
# The first preset name stands on the Presets: line when lv2info puts it there.
presets=$((presets + $(grep -c 'Presets: *[^ ]' "$work/info.log" || true)))
[ "$presets" -eq 64 ] || fail "$presets presets, not 64"
echo "lv2info: 65 ports, 64 presets"
