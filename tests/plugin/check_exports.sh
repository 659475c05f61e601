#!/bin/sh
# Passes when a plug-in file defines exactly the given dynamic symbols (by default the two VST 2
# entry points).
#     check_exports.sh <file> [expected symbols, sorted, separated by spaces]
set -eu
expected=${2:-VSTPluginMain main}
exported=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | xargs)
echo "exported: $exported"
[ "$exported" = "$expected" ]
