# Sourced by instructions.sh and profile.sh after they set `here`: the side_by_side program
# (SIDE_BY_SIDE, default the release build's) run once under callgrind, counting only inside the
# plug-in's processEvents and processReplacing calls.

program="${SIDE_BY_SIDE:-$here/../../build/release/bench/voices/side_by_side}"

# Sets `frames`, the length of the render the side_by_side options "$@" ask for.
render_frames() {
    local seconds=60 rate=44100
    local args=("$@") i
    for ((i = 0; i < ${#args[@]}; ++i)); do
        case "${args[$i]}" in
        --seconds) seconds="${args[$((i + 1))]}" ;;
        --rate) rate="${args[$((i + 1))]}" ;;
        esac
    done
    frames="$(python3 -c "print(int($seconds * $rate + 0.5))")"
}

# Renders once with the side_by_side options "$@". Sets `profile`, a temporary file (removed when
# the script ends) with callgrind's profile; callgrind's own report is in $profile.log, shown if
# the run fails (and the script ends).
callgrind_render() {
    profile="$(mktemp)"
    trap 'rm -f "$profile" "$profile.log"' EXIT
    valgrind --tool=callgrind --callgrind-out-file="$profile" \
        --toggle-collect='bench::renderBlock*' "$program" --rounds 1 "$@" \
        >/dev/null 2>"$profile.log" || { cat "$profile.log" >&2; exit 1; }
}
