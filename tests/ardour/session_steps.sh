# Sourced by run.sh and lv2.sh: what Talvo meets in Ardour whatever the format. Sourcing it makes
# the script's temporary folder ($work, removed at exit with the processes in pids) and gives
# step, fail, retrying and quiet, and the session's steps:
#   build_session <noun> <index=value>...   ardour-lua builds the session with those moves, and
#                                           `saved` holds the 61 values it read back
#   add_phrase                              the test phrase on the track; `notes` its length
#   reload_session                          a new Ardour process finds the saved values
#   export_session                          ardour7-export renders it: sound in every note
# They use $lua, $exporter, $python, $here, $session and $name of the script.

work=$(mktemp -d)
pids=()
# The script's own status stands: a helper process killed here must not turn it into 143.
cleanup() {
    local status=$?
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

step() { printf '\n== %s\n' "$*"; }
fail() {
    echo "FAILED: $*"
    exit 1
}
# A failed first attempt that is made again prints a line that CI counts and lists
# (scripts/test.sh); with TALVO_STRICT_RETRY=1 it fails the test instead.
retrying() {
    echo "TALVO-RETRY: $(basename "$0"): $*"
    [ "${TALVO_STRICT_RETRY:-}" != 1 ] || fail "$* (TALVO_STRICT_RETRY=1: no second attempt)"
}
# ardour-lua and the export tool print their start-up chatter; keep what the checks print.
quiet() { grep -v -e '^\[INFO\]' -e '^\[WARNING\]: Falling back' -e 'Butler drops' -e 'Emulate VST' || true; }

# <noun> names the values in a failure: "parameter" (VST) or "control" (LV2).
build_session() {
    local noun=$1 attempt
    shift
    # ardour-lua now and then fails to register the new track's ports ("Port already exists")
    # and aborts, an Ardour hiccup that has nothing to do with the plug-in: such a run is tried
    # again.
    for attempt in 1 2 3; do
        rm -rf "$session"
        if timeout 120 "$lua" "$here/build_session.lua" "$session" "$name" "$@" \
            >"$work/build.log" 2>&1; then
            break
        fi
        grep -q -e 'Port already exists' -e 'Failed to register port' "$work/build.log" &&
            [ "$attempt" -lt 3 ] ||
            { quiet <"$work/build.log"; fail "building the session"; }
        retrying "ardour-lua could not register the track's ports; building again"
    done
    grep -v '^value ' "$work/build.log" | quiet
    mapfile -t saved < <(sed -n 's/^value \([0-9]*\) \(.*\)$/\1=\2/p' "$work/build.log")
    [ "${#saved[@]}" -eq 61 ] || fail "the build read ${#saved[@]} $noun values, not 61"
}

add_phrase() {
    "$python" "$here/session_tools.py" phrase "$session/$name.ardour" "$session/interchange/$name/midifiles" ||
        fail "adding the phrase to the session"
    notes=$("$python" "$here/session_tools.py" notes)
    echo "phrase: $notes notes"
}

# With TALVO_EXPECT_PRESET set, the reloaded plug-in must also name that preset as chosen.
reload_session() {
    timeout 120 "$lua" "$here/reload_session.lua" "$session" "$name" "$notes" "${saved[@]}" \
        >"$work/reload.log" 2>&1 || { quiet <"$work/reload.log"; fail "the reloaded session differs"; }
    quiet <"$work/reload.log"
}

export_session() {
    local attempt
    # A silent export came from a session saved before Ardour had connected the track to the
    # master bus (build_session.lua now makes those connections itself); an export that still
    # comes out wrong is made once more, with what Ardour said the first time.
    for attempt in 1 2; do
        if ! timeout 300 "$exporter" -b float -o "$work/export.wav" "$session" "$name" \
            >"$work/export.log" 2>&1; then
            # Under heavy load the export tool was once seen to abort ("munmap_chunk(): invalid
            # pointer") in a few dozen runs, not reproduced since. Ardour's tools do not start
            # with the ASan runtime preloaded (glibc's locale lock deadlocks in their start-up,
            # whatever talvo.so they load), so 48 exports ran under valgrind's memcheck at a load
            # of 20 to 30: no invalid free, read or write anywhere in the process. A second
            # failure fails the test.
            quiet <"$work/export.log" | tail -20
            [ "$attempt" -lt 2 ] || fail "the export failed"
            retrying "the export tool stopped; exporting again"
            continue
        fi
        "$python" "$here/session_tools.py" check "$work/export.wav" && break
        grep -v '^\[INFO\]' "$work/export.log" | tail -20
        [ "$attempt" -lt 2 ] || fail "the export does not sound right"
        retrying "the export was silent or wrong; exporting again"
    done
}
