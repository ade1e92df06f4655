# The servers the tests talk to: private X servers and private audio servers, started on free
# displays and in private runtime folders, so that other X or audio servers on the machine are
# never touched. Sourced, not run.
#
#   pellix_start_test_services    starts them and exports DISPLAY and PULSE_SERVER (the first
#                                 seat's), PELLIX_TEST_SEATS and PELLIX_TEST_RESOURCES
#   pellix_stop_test_services     stops them and removes their folder (also run on exit)
#
# A seat is one X server with one audio server. Tests that move the pointer, or play into and
# record from the audio server, each take a seat of their own (testing/run-on-test-seat.sh), so
# several of them run at once; every other test shares seat 0, which is never handed out: windows
# and sounds of the shared tests would otherwise land in a recording that takes its seat as its own.

pellix_services_dir=""
pellix_service_pids=()

pellix_stop_test_services() {
    local pid
    for pid in "${pellix_service_pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${pellix_service_pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
    [ -n "$pellix_services_dir" ] && rm -rf "$pellix_services_dir"
    pellix_service_pids=()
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

# pellix_launch_x_server <seat folder>, then pellix_await_x_server <seat folder>, so that the seats'
# servers start side by side.
pellix_launch_x_server() {
    local seat=$1
    : >"$seat/display"
    # -noreset keeps the server up when the last test client disconnects; -displayfd lets the
    # server pick a free display and tell us which.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
        3>"$seat/display" 2>"$seat/xvfb.log" &
    pellix_service_pids+=($!)
}

pellix_await_x_server() {
    local seat=$1
    pellix_wait_for 30 grep -q '[0-9]' "$seat/display" || {
        cat "$seat/xvfb.log" >&2
        pellix_log "the X server did not start"
        return 1
    }
    echo "export DISPLAY=:$(tr -dc '0-9' <"$seat/display")" >>"$seat/env"
}

# pellix_launch_audio_server <seat folder>, then pellix_await_audio_server <seat folder>
pellix_launch_audio_server() {
    local seat=$1
    local runtime="$seat/pulse"
    mkdir -p "$runtime/state"
    PULSE_RUNTIME_PATH="$runtime" PULSE_STATE_PATH="$runtime/state" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
        -L "module-native-protocol-unix socket=$runtime/native auth-anonymous=1" \
        -L "module-null-sink sink_name=pellix_null" \
        -L "module-null-source source_name=pellix_mic" \
        2>"$seat/pulse.log" &
    pellix_service_pids+=($!)
    cat >>"$seat/env" <<ENV
export PULSE_SERVER=unix:$runtime/native
export PULSE_RUNTIME_PATH=$runtime
export PULSE_STATE_PATH=$runtime/state
ENV
}

pellix_await_audio_server() {
    local seat=$1
    local configure="source '$seat/env' && pactl set-default-sink pellix_null && pactl set-default-source pellix_mic"
    pellix_wait_for 30 bash -c "$configure" || {
        cat "$seat/pulse.log" >&2
        pellix_log "the audio server did not start"
        return 1
    }
}

# PELLIX_TEST_SEAT_COUNT overrides the number of seats handed out: one per two cores, at most four.
pellix_test_seat_count() {
    local count=${PELLIX_TEST_SEAT_COUNT:-$(($(nproc) / 2))}
    [ "$count" -gt 4 ] && [ -z "${PELLIX_TEST_SEAT_COUNT:-}" ] && count=4
    [ "$count" -lt 1 ] && count=1
    echo "$count"
}

pellix_start_test_services() {
    pellix_services_dir=$(mktemp -d "${TMPDIR:-/tmp}/pellix-test-services.XXXXXX")
    trap pellix_stop_test_services EXIT
    local count seat index
    count=$(pellix_test_seat_count)
    local ids=()
    for ((index = 0; index <= count; index++)); do
        seat="$pellix_services_dir/seats/$index"
        mkdir -p "$seat"
        : >"$seat/env"
        pellix_launch_x_server "$seat"
        pellix_launch_audio_server "$seat"
        [ "$index" -gt 0 ] && ids+=("{\"id\": \"$index\"}")
    done
    for ((index = 0; index <= count; index++)); do
        pellix_await_x_server "$pellix_services_dir/seats/$index"
        pellix_await_audio_server "$pellix_services_dir/seats/$index"
    done
    # Seat 0 is every test's; CTest hands the others out (scripts/test.sh passes this file), and
    # the seat launcher's locks keep a seat to one test when it is run without it.
    source "$pellix_services_dir/seats/0/env"
    export PELLIX_TEST_SEATS="$pellix_services_dir/seats"
    export PELLIX_TEST_RESOURCES="$pellix_services_dir/resources.json"
    local IFS=,
    echo "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"test_seats\": [${ids[*]}]}]}" \
        >"$PELLIX_TEST_RESOURCES"
    pellix_log "$count test seats and a shared one: X server on $DISPLAY, audio server at $PULSE_SERVER"
}
