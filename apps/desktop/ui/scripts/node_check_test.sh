#!/usr/bin/env bash
# The set-up's Node check: versions below 18.19, or no node at all, stop it with the one message;
# 18.19 and later pass.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expected="the web interface needs Node 18.19 or later (package nodejs)"

check() { # check <version or "none"> <pass|stop>
    local bin="$work/$1"
    mkdir -p "$bin"
    ln -sf "$(command -v dirname)" "$bin/dirname"
    [ "$1" = none ] || printf '#!/bin/sh\necho v%s\n' "$1" >"$bin/node"
    [ "$1" = none ] || chmod +x "$bin/node"
    local output status=0
    # Only the fake node, and what the set-up's first line needs, on PATH.
    output=$(PATH="$bin" /bin/bash -c "source '$root/scripts/lib/setup.sh'; pellix_check_node" 2>&1) || status=$?
    if [ "$2" = pass ]; then
        [ "$status" -eq 0 ] && [ -z "$output" ] || { echo "node $1: expected to pass, got $status: $output" >&2; exit 1; }
    else
        [ "$status" -ne 0 ] && [ "$output" = "$expected" ] || { echo "node $1: expected the stop, got $status: $output" >&2; exit 1; }
    fi
}

check none stop
check 16.20.2 stop
check 18.18.2 stop
check 18.19.0 pass
check 18.20.4 pass
check 20.20.2 pass
check 22.1.0 pass
echo "the Node check passes 18.19 and later only"
