#!/usr/bin/env bash
# Drives pellix-core-tool as a developer would from a shell: each check compares the exact output.
set -u
tool=$1
uuid=3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c
passed=0
failed=0

# expect <exact|prefix> <name> <expected output> <expected exit code> <stdin> <arguments...>
expect() {
    local mode=$1 name=$2 expected=$3 expected_status=$4 input=$5
    shift 5
    local output status matched=false
    output=$(printf '%s' "$input" | timeout 20 "$tool" "$@" 2>&1)
    status=$?
    case $mode in
        exact) [ "$output" = "$expected" ] && matched=true ;;
        prefix) [ "${output#"$expected"}" != "$output" ] && matched=true ;;
    esac
    if $matched && [ "$status" -eq "$expected_status" ]; then
        passed=$((passed + 1))
        return
    fi
    failed=$((failed + 1))
    printf 'FAILED %s\n  expected %s (%s): %s\n  got (%s): %s\n' "$name" "$mode" "$expected_status" "$expected" "$status" "$output"
}
check() { expect exact "$@"; }
check_prefix() { expect prefix "$@"; }

array="[\"$uuid\",\"Demo\",\"screen\",\"2025-03-01T11:30:05.5+02:00\",1500,\"/x\"]"
compact="{\"id\":\"$uuid\",\"title\":\"Demo\",\"kind\":\"screen\",\"createdAt\":\"2025-03-01T09:30:05.500Z\",\"durationMs\":1500,\"bundlePath\":\"/x\"}"
sorted="{\"bundlePath\":\"/x\",\"createdAt\":\"2025-03-01T09:30:05.500Z\",\"durationMs\":1500,\"id\":\"$uuid\",\"kind\":\"screen\",\"title\":\"Demo\"}"

check "array form to compact" "$compact" 0 "$array" read RecordingMeta
check "object form in value mode" "$compact" 0 "$compact" read RecordingMeta --value
check "sorted value form" "$sorted" 0 "$array" read RecordingMeta --to-value
check "pretty form" "$(printf '{\n  "id": "%s",\n  "title": "Demo",\n  "kind": "screen",\n  "createdAt": "2025-03-01T09:30:05.500Z",\n  "durationMs": 1500,\n  "bundlePath": "/x"\n}' "$uuid")" 0 "$array" read RecordingMeta --pretty
check "unknown kind" 'serialization error: unknown variant `Screen`, expected `screen` or `call`' 1 \
    "${compact/\"screen\"/\"Screen\"}" read RecordingMeta
check "duplicate in text mode" 'serialization error: duplicate field `title`' 1 \
    "${compact/\"title\":\"Demo\"/\"title\":\"A\",\"title\":\"Demo\"}" read RecordingMeta
check "duplicate in value mode, last wins" "$compact" 0 \
    "${compact/\"title\":\"Demo\"/\"title\":\"A\",\"title\":\"Demo\"}" read RecordingMeta --value
check "search hit without snippet" "{\"recording\":$compact,\"snippet\":null}" 0 "{\"recording\":$array}" read SearchHit

# bad input gives a clear error, never a crash or a hang
check_prefix "malformed" "serialization error: parse error at line 1, column 2" 1 "{x" read RecordingMeta
check_prefix "truncated" "serialization error: parse error" 1 "[\"$uuid\",\"De" read RecordingMeta
check_prefix "not UTF-8" "serialization error: parse error" 1 $'["\xff"]' read RecordingMeta
check "deeply nested" "serialization error: nesting deeper than 128 levels" 1 "$(printf '%.0s[' $(seq 10000))" read RecordingMeta
check "empty input" "serialization error: parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal" 1 "" read RecordingMeta

# descriptions
described=$("$tool" describe RecordingMeta)
for expected in '"path": "pellix_core::domain::recording::RecordingMeta"' \
    '"path": "pellix_core::domain::recording::RecordingId"' \
    '"path": "pellix_core::domain::recording::RecordingKind"' \
    '"docs": " A recording as indexed in the library."' \
    '"docs": " Absolute path of the `.pellix` bundle directory."' \
    '"docs": " Audio-only call recording (e.g. a Slack huddle)."'; do
    if grep -qF -- "$expected" <<<"$described"; then passed=$((passed + 1)); else
        failed=$((failed + 1)); printf 'FAILED describe: missing %s\n' "$expected"; fi
done
entries=$(grep -c '"path": ' <<<"$described")
if [ "$entries" -eq 3 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); printf 'FAILED describe: %s entries\n' "$entries"; fi

# usage errors
check_prefix "unknown type" "pellix-core-tool: unknown type Nope" 2 "" read Nope
check_prefix "unknown option" "pellix-core-tool: unknown option --fast" 2 "" read RecordingMeta --fast

printf '%d passed, %d failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
