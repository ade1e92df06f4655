#!/bin/sh
# Builds the web interface into dist/ and writes the C++ source that embeds it.
#   build-pages.sh <C++ file to write>
# The normal and the sanitizer build trees share dist/; a lock keeps two builds from writing
# it at once.
set -eu
ui=$(cd "$(dirname "$0")/.." && pwd)
out=$1
if [ ! -x "$ui/node_modules/.bin/vite" ]; then
    echo "the web interface's npm packages are not installed: run scripts/test.sh --install-only" >&2
    exit 1
fi
exec flock "$ui/.build.lock" sh -c '
    cd "$1"
    node_modules/.bin/tsc --noEmit -p .
    node_modules/.bin/vite build --logLevel warn
    node scripts/embed.mjs dist "$2"
' sh "$ui" "$out"
