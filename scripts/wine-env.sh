# Sourced by whatever starts Windows programs under Wine: a quiet Wine that asks for no .NET or
# Gecko, and $wine64, the loader to start every program with. Debian's `wine` starts the 32-bit
# loader whenever 32-bit Wine is installed, even for a 64-bit program, so nothing at all runs
# where the kernel executes no 32-bit program. The 64-bit loader, called directly, runs 64-bit
# programs on any kernel (and hands a 32-bit one to the 32-bit loader itself).
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=}"
export WINEDEBUG WINEDLLOVERRIDES
wine64=/usr/lib/wine/wine64
