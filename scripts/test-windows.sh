#!/usr/bin/env bash
# Builds talvo.dll, talvo.clap and talvo.vst3 for 64-bit and 32-bit Windows and tests them under
# Wine: the test programs (boundary, core, resources, CLAP, VST 3, DLL tables), the same phrase
# through talvo.so and every Windows file, real mouse input into the editor of each under Xvfb,
# and talvo.dll's editor at the window's DPI in a second prefix whose screen is at 192 dpi.
# Prints how long each phase took.
#     scripts/test-windows.sh [--werror]
# --werror (as CI runs it): the cross builds treat warnings as errors and the native side uses
# the ci preset.
# Where the kernel executes no 32-bit program, the 32-bit files are built and checked without
# running them (their export and import tables; the layout checks are part of compiling them),
# and the log and the timings say that nothing of them ran under Wine.
# TALVO_WINE32_LOADER names another file to probe in place of the 32-bit loader (tests of this
# script: one that exits 126 stands for such a kernel).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

. scripts/wine-env.sh

# The editor phase, run again by this script inside its own X server, for the given builds.
if [ "${1:-}" = "--editor-phase" ]; then
    shift
    background=resources/bitmaps/178-background.bmp
    # The Win32 back end's tests (those the arguments choose), judged by the program's own
    # result line.
    window_tests() {
        local output
        output=$(scripts/windows-wine-run.sh "$dir/tests/windows/win32_window_tests.exe" "$@" |
            tr -d '\r') || true
        echo "$output" | grep -vE '^\[ +(RUN|OK) +\]'
        if ! echo "$output" | grep -q '^\[  PASSED  \]' ||
            echo "$output" | grep -q '^\[  FAILED  \]'; then
            echo "win32_window_tests ($arch, $WINEPREFIX) FAILED"
            exit 1
        fi
    }
    for arch in "$@"; do
        dir=build/windows-$arch
        window_tests
        # At 192 dpi the DPI cases tell a DPI-aware window's scale from an unaware one's.
        WINEPREFIX=$WINEPREFIX_192DPI window_tests --gtest_filter='*Dpi*'
        bash tests/windows/editor_input_test.sh "$dir/tests/windows/editor_host.exe" \
            "$dir/talvo.dll" "$background"
        bash tests/windows/editor_input_test.sh "$dir/tests/clap/clap_editor_host.exe" \
            "$dir/talvo.clap" "$background"
        vst3_arch=x86_64-win
        [ "$arch" = x86 ] && vst3_arch=x86-win
        bash tests/windows/editor_input_test.sh "$dir/tests/vst3/vst3_editor_host.exe" \
            "$dir/talvo.vst3/Contents/$vst3_arch/talvo.vst3" "$background"
        WINEPREFIX=$WINEPREFIX_192DPI bash tests/windows/editor_scale_test.sh \
            "$dir/tests/windows/editor_scale_host.exe" "$dir/talvo.dll" "$background"
    done
    wineserver -w
    WINEPREFIX=$WINEPREFIX_192DPI wineserver -w
    exit 0
fi
werror=OFF
native=release
case "${1:-}" in
"") ;;
--werror)
    werror=ON
    native=ci
    ;;
*)
    echo "usage: scripts/test-windows.sh [--werror]" >&2
    exit 2
    ;;
esac
jobs=$(nproc)
declare -a timings=()
phase_start=0
now_ms() { echo $(($(date +%s%N) / 1000000)); }
begin() {
    phase_start=$(now_ms)
    echo "== $1"
}
finish() {
    local ms=$(($(now_ms) - phase_start))
    timings+=("$(printf '%-30s %4d.%d s' "$1" $((ms / 1000)) $((ms % 1000 / 100)))")
}

begin "install"
bash scripts/install-windows-deps.sh
finish "install (nothing if present)"

# Whether this kernel executes 32-bit programs: the 32-bit loader, started directly, exits with
# 126 (Exec format error) where it does not. Not through timeout(1): that hands such a file to the
# shell as a script, which fails with 2 instead.
wine32=${TALVO_WINE32_LOADER:-/usr/lib/wine/wine}
probe=0
"$wine32" --version >/dev/null 2>&1 || probe=$?
case $probe in
0) wine_arches="x64 x86" ;;
126)
    wine_arches="x64"
    echo "x86 under Wine: not run — this kernel cannot execute 32-bit programs"
    ;;
*)
    echo "the 32-bit Wine loader $wine32 does not run (exit status $probe)" >&2
    exit 1
    ;;
esac
under_wine() { [[ " $wine_arches " == *" $1 "* ]]; }

export WINEPREFIX=${TALVO_WINEPREFIX:-$root/build/wine-prefix}
# The same with the screen at 192 dpi (the LogPixels value Wine reads), for the editor's scale:
# the other tests expect 96.
export WINEPREFIX_192DPI=$WINEPREFIX-192dpi
export WINEARCH=win64
# The test programs need no display; the editor phase gets its own.
unset DISPLAY

begin "wine prefixes"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$wine64" wineboot -i >/dev/null 2>&1
    wineserver -w
fi
if ! grep -q '^"LogPixels"=dword:000000c0' "$WINEPREFIX_192DPI/user.reg" 2>/dev/null; then
    mkdir -p "$WINEPREFIX_192DPI"
    WINEPREFIX=$WINEPREFIX_192DPI "$wine64" wineboot -i >/dev/null 2>&1
    WINEPREFIX=$WINEPREFIX_192DPI "$wine64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
        /t REG_DWORD /d 192 /f >/dev/null 2>&1
    WINEPREFIX=$WINEPREFIX_192DPI wineserver -w
fi
# A fake MTS-ESP master that a stopped run left installed would retune every later test.
for prefix in "$WINEPREFIX" "$WINEPREFIX_192DPI"; do
    rm -rf "$prefix/drive_c/Program Files/Common Files/MTS-ESP" \
        "$prefix/drive_c/Program Files (x86)/Common Files/MTS-ESP"
done
finish "wine prefixes"

for arch in x64 x86; do
    begin "build windows-$arch"
    cmake --preset "windows-$arch" -DTALVO_WERROR="$werror" >/dev/null
    cmake --build --preset "windows-$arch" -j "$jobs"
    finish "build windows-$arch"
    if under_wine "$arch"; then
        begin "test windows-$arch"
        ctest --preset "windows-$arch" -j "$jobs"
        finish "test windows-$arch"
    else
        # The tests whose commands start no Windows program: the DLL tables.
        begin "static checks windows-$arch"
        static=$(ctest --preset "windows-$arch" --show-only=json-v1 | python3 -c '
import json, os, sys
tests = json.load(sys.stdin)["tests"]
print("|".join(t["name"] for t in tests
               if os.path.basename(t["command"][0]) != "windows-wine-run.sh"))')
        [ -n "$static" ] || { echo "windows-$arch has no checks that run without Wine"; exit 1; }
        ctest --preset "windows-$arch" -j "$jobs" -R "^($static)\$"
        finish "static checks windows-$arch"
    fi
done

begin "same sound"
cmake --preset "$native" >/dev/null
cmake --build --preset "$native" -j "$jobs" --target talvo talvo_clap talvo_vst3 render_phrase
renders=$root/build/same-sound
mkdir -p "$renders"
"build/$native/tests/windows/render_phrase" "build/$native/talvo.so" "$renders/linux.f32"
"build/$native/tests/windows/render_phrase" --clap "build/$native/talvo.clap" \
    "$renders/linux-clap.f32"
"build/$native/tests/windows/render_phrase" --vst3 \
    "build/$native/talvo.vst3/Contents/x86_64-linux/talvo.so" "$renders/linux-vst3.f32"
renders_windows=()
for arch in $wine_arches; do
    vst3_arch=x86_64-win
    [ "$arch" = x86 ] && vst3_arch=x86-win
    for file in talvo.dll talvo.clap "talvo.vst3/Contents/$vst3_arch/talvo.vst3"; do
        kind=${file##*.}
        option=""
        [ "$kind" = clap ] && option=--clap
        [ "$kind" = vst3 ] && option=--vst3
        out=$(scripts/windows-wine-run.sh "build/windows-$arch/tests/windows/render_phrase.exe" \
            $option "build/windows-$arch/$file" "$renders/windows-$arch-$kind.f32" | tr -d '\r')
        echo "$out"
        echo "$out" | grep -q '^render_phrase: .* written to' || {
            echo "the $arch render of $file did not run"
            exit 1
        }
        renders_windows+=("$renders/windows-$arch-$kind.f32")
    done
done
# talvo.clap and talvo.vst3 on Linux are talvo.so sample for sample; the Windows files within
# float rounding.
python3 tests/windows/compare_renders.py 0 "$renders/linux.f32" "$renders/linux-clap.f32" \
    "$renders/linux-vst3.f32"
python3 tests/windows/compare_renders.py 1e-5 "$renders/linux.f32" "${renders_windows[@]}"
finish "same sound"

# The headless runs' server goes first: the editor phase starts one that sees the display.
wineserver -w

begin "editor input (Xvfb)"
# Large enough for the editor at 200 % (1280 x 1160) in its host's window.
xvfb-run -a -s "-screen 0 1600x1300x24 -nolisten tcp" bash "$0" --editor-phase $wine_arches
finish "editor input (Xvfb)"
under_wine x86 || timings+=("$(printf '%-30s %s' "x86 under Wine" "skipped (kernel)")")

echo "== timings ($jobs cores)"
printf '%s\n' "${timings[@]}"
