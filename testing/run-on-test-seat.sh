#!/usr/bin/env bash
# Runs a test on a test seat of its own (see scripts/lib/test_services.sh): an X server and an
# audio server that no other test moving the pointer or playing and recording sound uses
# meanwhile. CTest names the seat when it was given the seats' resource file; otherwise the first
# free one is taken. The seat's lock is held by the test's process until it ends. Without seats
# (no test services) the test runs as it is.
set -uo pipefail
seats=${PELLIX_TEST_SEATS:-}
if [ -z "$seats" ] || [ ! -d "$seats" ]; then
    exec "$@"
fi

named=${CTEST_RESOURCE_GROUP_0_TEST_SEATS:-}
if [[ "$named" =~ ^id:([0-9]+) ]] && [ -d "$seats/${BASH_REMATCH[1]}" ]; then
    seat="$seats/${BASH_REMATCH[1]}"
    exec {lock}>"$seat/lock"
    # CTest has just handed this seat out; only a process a former test left behind could still
    # hold it, and a minute is long enough to see that through.
    flock -w 60 "$lock" || echo "run-on-test-seat: seat $seat still taken; running anyway" >&2
    source "$seat/env"
    exec "$@"
fi

for ((try = 0; try < 1200; try++)); do
    for seat in "$seats"/*; do
        # Seat 0 is the shared one.
        [ "${seat##*/}" = 0 ] && continue
        exec {lock}>"$seat/lock"
        if flock -n "$lock"; then
            source "$seat/env"
            exec "$@"
        fi
        exec {lock}>&-
    done
    sleep 0.05
done
echo "run-on-test-seat: no seat came free in a minute; running on seat 1" >&2
source "$seats/1/env"
exec "$@"
