# The servers the tests talk to: a private X server and a private audio server, started on a free
# display and in a private runtime folder, so that other X or audio servers on the machine are
# never touched. Sourced, not run.
#
#   pellix_start_test_services    starts both and exports DISPLAY and PULSE_SERVER
#   pellix_stop_test_services     stops both and removes their folder (also run on exit)

pellix_services_dir=""
pellix_xvfb_pid=""
pellix_pulse_pid=""

pellix_stop_test_services() {
    [ -n "$pellix_pulse_pid" ] && kill "$pellix_pulse_pid" 2>/dev/null && wait "$pellix_pulse_pid" 2>/dev/null
    [ -n "$pellix_xvfb_pid" ] && kill "$pellix_xvfb_pid" 2>/dev/null && wait "$pellix_xvfb_pid" 2>/dev/null
    [ -n "$pellix_services_dir" ] && rm -rf "$pellix_services_dir"
    pellix_pulse_pid=""
    pellix_xvfb_pid=""
    pellix_services_dir=""
    return 0
}

# pellix_wait_for <seconds> <command...>: runs the command every 0.1 s until it succeeds.
pellix_wait_for() {
    local tries=$(($1 * 10))
    shift
    while ! "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

pellix_start_x_server() {
    local display_file="$pellix_services_dir/display"
    : >"$display_file"
    # -noreset keeps the server up when the last test client disconnects; -displayfd lets the
    # server pick a free display and tell us which.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
        3>"$display_file" 2>"$pellix_services_dir/xvfb.log" &
    pellix_xvfb_pid=$!
    pellix_wait_for 10 grep -q '[0-9]' "$display_file" || {
        cat "$pellix_services_dir/xvfb.log" >&2
        pellix_log "the X server did not start"
        return 1
    }
    export DISPLAY=":$(tr -dc '0-9' <"$display_file")"
    pellix_log "X server on $DISPLAY"
}

pellix_start_audio_server() {
    local runtime="$pellix_services_dir/pulse"
    mkdir -p "$runtime/state"
    PULSE_RUNTIME_PATH="$runtime" PULSE_STATE_PATH="$runtime/state" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
        -L "module-native-protocol-unix socket=$runtime/native auth-anonymous=1" \
        -L "module-null-sink sink_name=pellix_null" \
        -L "module-null-source source_name=pellix_mic" \
        2>"$pellix_services_dir/pulse.log" &
    pellix_pulse_pid=$!
    export PULSE_SERVER="unix:$runtime/native"
    export PULSE_RUNTIME_PATH="$runtime"
    export PULSE_STATE_PATH="$runtime/state"
    pellix_wait_for 10 pactl info || {
        cat "$pellix_services_dir/pulse.log" >&2
        pellix_log "the audio server did not start"
        return 1
    }
    pactl set-default-sink pellix_null
    pactl set-default-source pellix_mic
    pellix_log "audio server at $PULSE_SERVER"
}

pellix_start_test_services() {
    pellix_services_dir=$(mktemp -d "${TMPDIR:-/tmp}/pellix-test-services.XXXXXX")
    trap pellix_stop_test_services EXIT
    pellix_start_x_server
    pellix_start_audio_server
}
