#!/bin/sh
# Passes when the plug-in file defines exactly the two VST 2 entry points as dynamic symbols.
set -eu
exported=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | xargs)
echo "exported: $exported"
[ "$exported" = "VSTPluginMain main" ]
