#!/usr/bin/env bash
# The plug-in files on a machine without any X11 library. None of them names libX11 among the
# libraries it needs (readelf), and in a host process where libX11 cannot be loaded (the first
# folder of LD_LIBRARY_PATH holds a libX11.so.6 that is no library, so the loader stops there
# with an error), the LV2 DSP binary loads and plays, the UI binary loads and refuses to open,
# and talvo.so plays and survives a request for its editor.
# Usage: without_x11.sh <talvo.lv2> <probe> <plug-in file>...
set -euo pipefail
bundle=$1
probe=$2
shift 2
fail() {
    echo "FAILED: $*"
    exit 1
}

for file in "$bundle/talvo_lv2.so" "$bundle/talvo_lv2_ui.so" "$@"; do
    needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | xargs)
    echo "$(basename "$file") needs: $needed"
    case " $needed " in
    *" libX"*) fail "$(basename "$file") needs an X11 library" ;;
    esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "not a library" >"$work/libX11.so.6"
LD_LIBRARY_PATH="$work${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$probe" "$bundle" "$1" ||
    fail "the probe"
