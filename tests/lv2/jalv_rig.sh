# Sourced by jalv.sh and jalv_ui.sh once $bundle is set: a temporary folder ($work) removed at
# exit with the processes in pids (the last started stopped first), a fresh HOME there (jalv
# keeps nothing of the run) and LV2_PATH holding only this build's bundle. Gives
#   fail <message>            prints every log in $work (its last $fail_log_lines lines when
#                             set) and exits 1;
#   start_jack_server <name>  a JACK server of the test's own (the dummy back end) under the
#                             name with a unique suffix, JACK_DEFAULT_SERVER for the clients.

work=$(mktemp -d)
pids=()
cleanup() {
    local status=$? i
    exec 3>&- || true # a command pipe the script writes to, if any
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
fail() {
    local log
    echo "FAILED: $*"
    for log in "$work"/*.log; do
        echo "--- $(basename "$log")"
        if [ -n "${fail_log_lines:-}" ]; then
            tail -n "$fail_log_lines" "$log"
        else
            cat "$log"
        fi
    done
    exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/lv2_path.sh"
make_lv2_path "$bundle" "$work/lv2"
export HOME="$work/home"
mkdir -p "$HOME"

start_jack_server() {
    server="$1-$$-$RANDOM"
    export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
    pids+=($!)
    jack_wait -s "$server" -w -t 10 >/dev/null 2>&1 || fail "the JACK server did not start"
}
