#!/bin/sh
# Passes when a DLL exports exactly the given names (by default main and VSTPluginMain), imports
# only Windows' own DLLs (nothing of libgcc, libstdc++ or winpthread), and none of user32's
# per-monitor DPI functions, which Windows before 10 lacks (a DLL importing them would not load
# there; they are looked up at run time).
#     check_dll.sh <objdump> <dll> [expected exports, sorted, separated by spaces]
set -eu
objdump=$1
dll=$2
expected=${3:-VSTPluginMain main}
tables=$("$objdump" -p "$dll")
exports=$(printf '%s\n' "$tables" |
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' |
    sort | xargs)
imports=$(printf '%s\n' "$tables" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | xargs)
echo "exports: $exports"
echo "imports: $imports"
[ "$exports" = "$expected" ] || { echo "unexpected exports"; exit 1; }
for name in $imports; do
    case $(printf '%s' "$name" | tr '[:upper:]' '[:lower:]') in
    kernel32.dll | user32.dll | gdi32.dll | msvcrt.dll | advapi32.dll | ntdll.dll) ;;
    api-ms-win-*) ;;
    *) echo "imports $name, which Windows does not ship"; exit 1 ;;
    esac
done
late=$(printf '%s\n' "$tables" | grep -o -E '\b(SetThreadDpiAwarenessContext|GetDpiForWindow)\b' |
    sort -u | xargs)
[ -z "$late" ] || { echo "imports $late, which Windows before 10 lacks"; exit 1; }
echo "ok"
