#!/usr/bin/env bash
# `pellix-analyze translate` as a developer uses it, with the real Apertium English-Spanish pair.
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

expect "the translations in order" 0 '^\["Hola[^"]*","[^"]*gato[^"]*"\]$' \
    translate en es "Hello world." "The cat is on the table."
expect "a text that looks like an option is only a text" 0 '^\["-d /tmp' translate en es "-d /tmp"
expect "a pair without a mode" 1 '^pellix-analyze: platform error: no installed Apertium mode translates en to ja$' \
    translate en ja hi
expect "no text" 2 'translate takes a source and a target language and at least one text' translate en es

[ "$failed" -eq 0 ]
