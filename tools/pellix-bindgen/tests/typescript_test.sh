#!/usr/bin/env bash
# Writes the bindings without a display, compiles them with a consumer under `tsc --strict` and
# runs them against a recording transport in Node.
#   typescript_test.sh <pellix-bindgen> <apps/desktop/ui folder> <consumer.ts>
set -euo pipefail
bindgen=$1 web=$2 consumer=$3
tsc="$web/node_modules/.bin/tsc"
if [ ! -x "$tsc" ]; then
    echo "no TypeScript compiler at $tsc: run scripts/test.sh (or npm ci in $web)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

env -u DISPLAY -u WAYLAND_DISPLAY "$bindgen" --registry "$work/registry.json" --typescript "$work/bindings.ts"
grep -q '"name": "restart_to_update"' "$work/registry.json"
cp "$consumer" "$work/consumer.ts"
cp "$(dirname "$consumer")/runtime_check.ts" "$work/runtime_check.ts"
# One strict compile checks the consumer and emits what Node runs below.
"$tsc" --strict --skipLibCheck --target es2022 --module commonjs --outDir "$work/js" \
    "$work/bindings.ts" "$work/consumer.ts" "$work/runtime_check.ts"

# A consumer that takes a Result's value without narrowing it must not compile.
cat >"$work/unnarrowed.ts" <<'TS'
import { commands } from "./bindings";
export async function title(): Promise<string> {
    const recording = await commands.getRecording("3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c");
    return recording.data.title;
}
TS
if "$tsc" --strict --noEmit --skipLibCheck --target es2022 --module commonjs \
    "$work/bindings.ts" "$work/unnarrowed.ts" >"$work/unnarrowed.log" 2>&1; then
    echo "a Result was used without narrowing and still compiled" >&2
    exit 1
fi
grep -q "data" "$work/unnarrowed.log"

# A listener expecting another payload than its event's must not compile.
cat >"$work/wrong_payload.ts" <<'TS'
import { events } from "./bindings";
export const stop = events.areaSelected.listen((status: { state: string }) => console.log(status.state));
TS
if "$tsc" --strict --noEmit --skipLibCheck --target es2022 --module commonjs \
    "$work/bindings.ts" "$work/wrong_payload.ts" >"$work/wrong_payload.log" 2>&1; then
    echo "a listener of the wrong payload type still compiled" >&2
    exit 1
fi
grep -q "state" "$work/wrong_payload.log"

# What the functions send and how rejections come back.
node "$work/js/runtime_check.js"
echo "bindings compile under tsc --strict"
