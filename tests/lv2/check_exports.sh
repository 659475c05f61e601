#!/bin/sh
# Passes when each binary of the bundle defines exactly its LV2 entry as a dynamic symbol, so that
# nothing of it meets talvo.so or another plug-in in the host's process.
set -eu
bundle=$1
for pair in talvo_lv2.so:lv2_descriptor talvo_lv2_ui.so:lv2ui_descriptor; do
    file=${pair%%:*}
    exported=$(nm -D --defined-only "$bundle/$file" | awk '{print $3}' | sort | xargs)
    echo "$file exports: $exported"
    [ "$exported" = "${pair#*:}" ]
done
