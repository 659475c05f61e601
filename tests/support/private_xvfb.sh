# Sourced by test scripts: start_private_xvfb starts a virtual X server of the script's own, with
# screen 0 of 32-bit pixels (depth 24; 800x600, or the size in PRIVATE_XVFB_SIZE) and screen 1 of
# 16 bits, sets `display` to its number and stops it when the script exits. Returns non-zero (with Xvfb's log printed) when it did not
# start.
start_private_xvfb() {
    xvfb_work=$(mktemp -d)
    xvfb_pid=""
    trap stop_private_xvfb EXIT
    # Xvfb picks a free display itself (other servers may run on this machine) and writes its
    # number to the descriptor once it accepts clients. Without -noreset it would reset whenever
    # its last client disconnects, racing the next client's connection.
    Xvfb -displayfd 3 -screen 0 "${PRIVATE_XVFB_SIZE:-800x600}x24" -screen 1 800x600x16 -nolisten tcp -noreset \
        3>"$xvfb_work/display" >"$xvfb_work/log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 400); do
        [ -s "$xvfb_work/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    display=$(tr -d '[:space:]' <"$xvfb_work/display")
    if [ -z "$display" ]; then
        echo "Xvfb did not start:"
        cat "$xvfb_work/log"
        return 1
    fi
}

stop_private_xvfb() {
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$xvfb_work"
}
