#!/bin/bash
# Runs a benchmark on cores 0 and 1 only. taskset's mask is not enough for every peer: x265 sets
# its worker threads' affinity to the whole machine, so under taskset its rows use every core. A
# cpuset (cgroup v1 or v2, where the caller may write it) holds every thread of the command to the
# two cores; without one this falls back to taskset and says so.
#
#   bench/two_cores.sh build/bench/pellix-export-bench
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: bench/two_cores.sh COMMAND [ARGUMENT...]" >&2
    exit 2
fi

# cgroup v1 wants the memory nodes set before a task may join; v2 takes its parent's when unset.
enter_cpuset() {
    local group=$1 tasks_file=$2
    mkdir -p "$group" 2>/dev/null || return 1
    echo 0-1 >"$group/cpuset.cpus" 2>/dev/null || return 1
    if [ "$tasks_file" = tasks ]; then
        cat "$(dirname "$group")/cpuset.mems" >"$group/cpuset.mems" 2>/dev/null || return 1
    fi
    echo $$ >"$group/$tasks_file" 2>/dev/null || return 1
}

if [ -d /sys/fs/cgroup/cpuset ] && enter_cpuset /sys/fs/cgroup/cpuset/pellix-bench-two tasks; then
    exec "$@"
fi
if [ -f /sys/fs/cgroup/cgroup.controllers ] && grep -qw cpuset /sys/fs/cgroup/cgroup.controllers \
    && echo +cpuset >/sys/fs/cgroup/cgroup.subtree_control 2>/dev/null \
    && enter_cpuset /sys/fs/cgroup/pellix-bench-two cgroup.procs; then
    exec "$@"
fi
echo "two_cores.sh: no writable cpuset here; using taskset -c 0,1 (x265 will use every core)" >&2
exec taskset -c 0,1 "$@"
