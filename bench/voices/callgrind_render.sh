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

# Renders once with the side_by_side options "$@"; callgrind's profile goes to the file $1 and
# its own report to $1.log, which is shown if the run fails (and the script ends).
callgrind_render() {
    local out="$1"
    shift
    valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='bench::renderBlock*' \
        "$program" --rounds 1 "$@" >/dev/null 2>"$out.log" || { cat "$out.log" >&2; exit 1; }
}
