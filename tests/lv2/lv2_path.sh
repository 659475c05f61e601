# Sourced by the LV2 real-host tests: make_lv2_path <bundle> <folder> fills <folder> with the
# bundle and the LV2 specification's own bundles (those without binaries) and points LV2_PATH at
# it, so that hosts see this build's Talvo and no plug-in installed on the machine.
make_lv2_path() {
    local bundle=$1 folder=$2
    mkdir -p "$folder"
    ln -s "$(realpath "$bundle")" "$folder/talvo.lv2"
    local spec
    for spec in /usr/lib/lv2/*.lv2; do
        [ -f "$spec/manifest.ttl" ] || continue
        grep -q 'binary' "$spec/manifest.ttl" || ln -s "$spec" "$folder/"
    done
    export LV2_PATH="$folder"
}
