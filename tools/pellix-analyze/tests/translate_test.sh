#!/usr/bin/env bash
# Drives `pellix-analyze translate` as a developer would, with the real Apertium English-Spanish pair.
set -u
tool=$1
failed=0

# expect <name> <expected exit code> <pattern the output matches> <arguments...>
expect() {
    local name=$1 expected_status=$2 pattern=$3
    shift 3
    local output status
    output=$(timeout 60 "$tool" "$@" 2>&1)
    status=$?
    if [ "$status" -eq "$expected_status" ] && [[ "$output" =~ $pattern ]]; then
        return
    fi
    failed=$((failed + 1))
    printf 'FAILED %s\n  expected (%s) matching: %s\n  got (%s): %s\n' "$name" "$expected_status" "$pattern" "$status" "$output"
}

expect "one line per text, in order" 0 $'^Hola[^\n]*\n[^\n]*gato[^\n]*$' \
    translate en es "Hello world." "The cat is on the table."
expect "a text that looks like an option is only a text" 0 '^-d /tmp' translate en es "-d /tmp"
expect "a pair without a mode" 1 '^platform error: no installed Apertium mode translates en to ja$' translate en ja hi
expect "no text" 2 'usage: pellix-analyze translate' translate en es
expect "no subcommand" 2 'usage:' frobnicate

[ "$failed" -eq 0 ]
