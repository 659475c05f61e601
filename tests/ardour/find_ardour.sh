# Sourced first by the Ardour scripts: find_ardour [SCANNER] sets lua, exporter, python and, when
# the script names one of Ardour's plug-in scanners (LV2 needs none), scanner; where Ardour 7 is
# not installed it exits 77, the tests' code for skipped.
find_ardour() {
    local wanted=${1:-}
    lua=$(command -v ardour7-lua || true)
    exporter=$(command -v ardour7-export || true)
    scanner=""
    [ -z "$wanted" ] || scanner=$(ls "/usr/lib/ardour7/$wanted" 2>/dev/null || true)
    if [ -z "$lua" ] || [ -z "$exporter" ] || { [ -n "$wanted" ] && [ -z "$scanner" ]; }; then
        echo "Ardour 7 (ardour7-lua, ardour7-export${wanted:+, $wanted}) is not installed: skipped"
        exit 77
    fi
    python=$(command -v python3)
}
