#!/usr/bin/env bash
# The object files built for AVX2 (the oscillator's kernels, the mixing loops) may define no
# function that another file could also define: the linker keeps one copy of such a function,
# and a copy built for AVX2 would then run on the baseline path of a processor without it.
# Everything they define must be of the AVX2 lanes.
#     check_avx2_symbols.sh NM <the objects of the engine layer>...
set -euo pipefail
nm=$1
shift
# CMake hands the list of objects over as one argument, separated by semicolons.
IFS=';' read -r -a objects <<<"$*"
checked=()
for object in "${objects[@]}"; do
    case "$object" in
    *oscillator_avx2.cpp.o | *oscillator_avx2.cpp.obj) checked+=(oscillator) ;;
    *mixing_avx2.cpp.o | *mixing_avx2.cpp.obj) checked+=(mixing) ;;
    *) continue ;;
    esac
    symbols=$("$nm" -C "$object")
    # Any function it defines for others to see (weak in ELF; in PE, where a function many files
    # may define sits in a section of its own, every one).
    shared=$(echo "$symbols" | awk '$2 ~ /^[TWVu]$/' | grep -v 'Avx2Lanes' || true)
    if [ -n "$shared" ]; then
        echo "$object defines functions other files may also define:"
        echo "$shared"
        exit 1
    fi
    echo "$object: every shared definition is of the AVX2 lanes"
done
if [ "${#checked[@]}" -ne 2 ]; then
    echo "not both of oscillator_avx2.cpp and mixing_avx2.cpp among the objects (${checked[*]:-none})"
    exit 1
fi
