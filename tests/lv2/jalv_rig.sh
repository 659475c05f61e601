# Sourced by jalv.sh and jalv_ui.sh once $bundle is set: a temporary folder ($work) removed at
# exit with the processes in pids (the last started stopped first), a fresh HOME there with its
# own XDG_CONFIG_HOME (jalv keeps nothing of the run) and LV2_PATH holding only this build's
# bundle. Gives
#   fail <message>            prints every log in $work (its last $fail_log_lines lines when
#                             set) and exits 1;
#   start_jack_server <name>  a JACK server of the test's own (the dummy back end) under the
#                             name with a unique suffix, JACK_DEFAULT_SERVER for the clients.

work=$(mktemp -d)
pids=()
cleanup() {
    local status=$? i
    exec 3>&- 4>&- || true # the command pipes the script writes to, if any
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null || true
    done
    # The semaphores jackd leaves of the clients it dropped, jack_sem.<uid>_<server>_<client>.
    [ -z "${server:-}" ] || rm -f /dev/shm/jack_sem.*_"$server"_*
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
# The configuration goes with it (Ardour's and Talvo's editor settings), whatever the caller's.
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME"

# JACK allows eight servers on a machine; a ninth exits at once with "Too many servers already
# active", so one refused for that is started again until a place is free (60 s at the most).
start_jack_server() {
    server="$1-$$-$RANDOM"
    export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1
    local deadline=$((SECONDS + 60)) pid
    while [ $SECONDS -lt $deadline ]; do
        jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
        pid=$!
        while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
            if jack_wait -s "$server" -c 2>/dev/null | grep -qx running; then
                pids+=("$pid")
                return 0
            fi
            sleep 0.2
        done
        wait "$pid" 2>/dev/null || true
        grep -q "Too many servers" "$work/jackd.log" || break
        sleep 1
    done
    fail "the JACK server did not start"
}
