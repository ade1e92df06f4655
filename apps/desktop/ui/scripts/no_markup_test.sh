#!/usr/bin/env bash
# Text from outside (titles, snippets, window titles, messages) reaches the pages only as text:
# no source of the interface may parse a string as markup.
#   no_markup_test.sh <folder of sources>
set -euo pipefail
pattern='dangerouslySetInnerHTML|\.innerHTML|\.outerHTML|insertAdjacentHTML|document\.write|createContextualFragment|DOMParser'

scan() { grep -rnE --include='*.ts' --include='*.tsx' --include='*.js' --include='*.jsx' --include='*.mjs' "$pattern" "$1" || true; }

# The scan itself must see a planted use, or a broken pattern would pass everything.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'export const f = (e: HTMLElement, t: string) => { e.innerHTML = t; };\n' >"$work/planted.ts"
printf 'export const C = ({ t }: { t: string }) => <p dangerouslySetInnerHTML={{ __html: t }} />;\n' >"$work/planted.tsx"
[ "$(scan "$work" | wc -l)" -eq 2 ] || { echo "the scan missed a planted use" >&2; exit 1; }

found=$(scan "$1")
if [ -n "$found" ]; then
    echo "markup built from strings in the interface's sources:" >&2
    echo "$found" >&2
    exit 1
fi
echo "no markup is built from strings in $1"
