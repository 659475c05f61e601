#!/usr/bin/env bash
# Builds talvo.dll and talvo.clap for 64-bit and 32-bit Windows and tests them under Wine: the
# test programs (boundary, core, resources, CLAP, DLL tables), the same phrase through talvo.so
# and every Windows file, and real mouse input into the editor of each under Xvfb. Prints how
# long each phase took.
#     scripts/test-windows.sh [--werror]
# --werror (as CI runs it): the cross builds treat warnings as errors and the native side uses
# the ci preset.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# The editor phase, run again by this script inside its own X server.
if [ "${1:-}" = "--editor-phase" ]; then
    background=resources/bitmaps/178-background.bmp
    for arch in x64 x86; do
        dir=build/windows-$arch
        # Judged by the program's own result line.
        output=$(scripts/windows-wine-run.sh "$dir/tests/windows/win32_window_tests.exe" |
            tr -d '\r') || true
        echo "$output" | grep -vE '^\[ +(RUN|OK) +\]'
        if ! echo "$output" | grep -q '^\[  PASSED  \]' ||
            echo "$output" | grep -q '^\[  FAILED  \]'; then
            echo "win32_window_tests ($arch) FAILED"
            exit 1
        fi
        bash tests/windows/editor_input_test.sh "$dir/tests/windows/editor_host.exe" \
            "$dir/talvo.dll" "$background"
        bash tests/windows/editor_input_test.sh "$dir/tests/clap/clap_editor_host.exe" \
            "$dir/talvo.clap" "$background"
        vst3_arch=x86_64-win
        [ "$arch" = x86 ] && vst3_arch=x86-win
        bash tests/windows/editor_input_test.sh "$dir/tests/vst3/vst3_editor_host.exe" \
            "$dir/talvo.vst3/Contents/$vst3_arch/talvo.vst3" "$background"
    done
    wineserver -w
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

export WINEPREFIX=${TALVO_WINEPREFIX:-$root/build/wine-prefix}
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The test programs need no display; the editor phase gets its own.
unset DISPLAY

begin "wine prefix"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi
finish "wine prefix"

for arch in x64 x86; do
    begin "build windows-$arch"
    cmake --preset "windows-$arch" -DTALVO_WERROR="$werror" >/dev/null
    cmake --build --preset "windows-$arch" -j "$jobs"
    finish "build windows-$arch"
    begin "test windows-$arch"
    ctest --preset "windows-$arch" -j "$jobs"
    finish "test windows-$arch"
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
for arch in x64 x86; do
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
    done
done
# talvo.clap and talvo.vst3 on Linux are talvo.so sample for sample; the Windows files within
# float rounding.
python3 tests/windows/compare_renders.py 0 "$renders/linux.f32" "$renders/linux-clap.f32" \
    "$renders/linux-vst3.f32"
python3 tests/windows/compare_renders.py 1e-5 "$renders/linux.f32" \
    "$renders/windows-x64-dll.f32" "$renders/windows-x86-dll.f32" \
    "$renders/windows-x64-clap.f32" "$renders/windows-x86-clap.f32" \
    "$renders/windows-x64-vst3.f32" "$renders/windows-x86-vst3.f32"
finish "same sound"

# The headless runs' server goes first: the editor phase starts one that sees the display.
wineserver -w

begin "editor input (Xvfb)"
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" --editor-phase
finish "editor input (Xvfb)"

echo "== timings ($jobs cores)"
printf '%s\n' "${timings[@]}"
