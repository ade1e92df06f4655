#!/usr/bin/env bash
# The checked-in command bindings are what pellix-bindgen writes from the registry now: a
# command or type changed in the back end without regenerating them fails here.
#   bindings_test.sh <pellix-bindgen> <checked-in bindings.ts>
set -euo pipefail
bindgen=$1 checked_in=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY "$bindgen" --registry "$work/registry.json" --typescript "$work/bindings.ts"
if ! diff -u "$checked_in" "$work/bindings.ts" >"$work/diff"; then
    head -60 "$work/diff" >&2
    echo "the checked-in bindings differ from the registry's; regenerate them with" >&2
    echo "  pellix-bindgen --registry /tmp/registry.json --typescript $checked_in" >&2
    exit 1
fi
echo "the checked-in bindings match the registry"
