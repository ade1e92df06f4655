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
check "unknown kind" 'serialization error: unknown variant `Screen`, expected `screen` or `call` at line 1 column 75' 1 \
    "${compact/\"screen\"/\"Screen\"}" read RecordingMeta
check "duplicate in text mode" 'serialization error: duplicate field `title` at line 1 column 64' 1 \
    "${compact/\"title\":\"Demo\"/\"title\":\"A\",\"title\":\"Demo\"}" read RecordingMeta
check "duplicate in value mode, last wins" "$compact" 0 \
    "${compact/\"title\":\"Demo\"/\"title\":\"A\",\"title\":\"Demo\"}" read RecordingMeta --value
check "search hit without snippet" "{\"recording\":$compact,\"snippet\":null}" 0 "{\"recording\":$array}" read SearchHit

# bad input gives a clear error, never a crash or a hang
check_prefix "malformed" "serialization error: parse error at line 1, column 2" 1 "{x" read RecordingMeta
check_prefix "truncated" "serialization error: parse error" 1 "[\"$uuid\",\"De" read RecordingMeta
check_prefix "not UTF-8" "serialization error: parse error" 1 $'["\xff"]' read RecordingMeta
check "deeply nested" "serialization error: nesting deeper than 128 levels at line 1 column 129" 1 "$(printf '%.0s[' $(seq 10000))" read RecordingMeta
check "empty input" "serialization error: parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 1" 1 "" read RecordingMeta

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

# a recording request as command arguments arrive, and its value form for the marker
area='{"source":{"type":"area","displayId":1,"x":10,"y":0,"width":5,"height":5},"systemAudio":true,"microphone":true}'
check "request in value mode" '{"source":{"type":"area","displayId":1,"x":10.0,"y":0.0,"width":5.0,"height":5.0},"systemAudio":true,"microphone":true,"audioApp":null,"title":null,"hideCursor":false,"camera":null,"recordShortcuts":false,"hideDesktopIcons":false}' 0 \
    "$area" read RecordingRequest --value
check "request value form" '{"audioApp":null,"camera":null,"hideCursor":false,"hideDesktopIcons":false,"microphone":true,"recordShortcuts":false,"source":{"displayId":1,"height":5.0,"type":"area","width":5.0,"x":10.0,"y":0.0},"systemAudio":true,"title":null}' 0 \
    "$area" read RecordingRequest --value --to-value

# editor looks, editor document, export and settings
style_required='"background":{"type":"none"},"padding":1,"cornerRadius":0.5,"shadow":0,"cursor":[true,1,0.5,true,false]'
check "style defaults" '{"aspect":"auto","background":{"type":"none"},"padding":1.0,"cornerRadius":0.5,"shadow":0.0,"shadowAngle":90.0,"shadowDistance":0.25,"shadowSoftness":0.2,"inset":0.0,"insetColor":"#ffffff","deviceFrame":false,"crop":{"x":0.0,"y":0.0,"w":1.0,"h":1.0},"cursor":{"visible":true,"size":1.0,"smoothing":0.5,"hideWhenIdle":true,"clickEffect":false,"motionBlur":true,"loopPosition":false,"clickSound":false,"look":"macos"},"camera":{"visible":true,"shape":"circle","size":0.22,"position":"bottomRight","mirror":true,"shrinkOnZoom":true,"avoidCursor":true,"layout":"overlay","hideWhenSilent":false,"removeBackground":false,"followFace":false,"brightness":0.0,"contrast":0.0,"saturation":0.0,"warmth":0.0,"sharpen":0.0},"keys":{"visible":true,"size":1.0,"position":"bottom"},"captions":{"look":"pill","size":1.0,"position":"bottom","highlightWords":false}}' 0 \
    "{$style_required}" read Style
check "style aspect is case-sensitive" 'serialization error: unknown variant `Wide`, expected one of `auto`, `wide`, `vertical`, `square`, `classic` at line 1 column 16' 1 \
    "{\"aspect\":\"Wide\",$style_required}" read Style
check "empty style" 'serialization error: missing field `background`' 1 '{}' read Style --value
check "keys style from an empty array" '{"visible":true,"size":1.0,"position":"bottom"}' 0 '[]' read KeysStyle
check "point focus without y" 'serialization error: missing field `y` at line 1 column 24' 1 '{"type":"point","x":0.5}' read ZoomFocus
check "clip segment, keys in byte order" '{"endMs":10,"speed":2.0,"startMs":5}' 0 '{"speed":2,"startMs":5,"endMs":10}' read ClipSegment --to-value
check "export without caption files" 'serialization error: missing field `captionFiles` at line 1 column 63' 1 \
    '{"format":"mp4","resolution":"p1080","fps":60,"quality":"high"}' read ExportSettings
check "audio mix defaults" '{"systemVolume":1.0,"micVolume":1.0,"normalize":true,"reduceNoise":false,"echoCancellation":false,"music":null,"voiceMode":false}' 0 '{}' read AudioMix
golden_settings="$(dirname "$0")/../../../components/pellix-storage/tests/data/default_settings.json"
check "default settings in the file's form" "$(cat "$golden_settings")" 0 '{}' read AppSettings --pretty
check "partial capture keeps its defaults" '{"fps":30,"recordSystemAudio":true,"recordMicrophone":true,"echoCancellation":false,"countdownSecs":3,"hideCursor":true,"camera":null,"recordShortcuts":true,"hideDesktopIcons":true}' 0 \
    '{"fps":30}' read CaptureDefaults
check "null capture" 'serialization error: invalid type: null, expected struct CaptureDefaults at line 1 column 15' 1 '{"capture":null}' read AppSettings

# describe <type> <expected entry count> <expected texts...>
check_description() {
    local type=$1 count=$2
    shift 2
    local described entries
    described=$("$tool" describe "$type")
    for expected in "$@"; do
        if grep -qF -- "$expected" <<<"$described"; then passed=$((passed + 1)); else
            failed=$((failed + 1)); printf 'FAILED describe %s: missing %s\n' "$type" "$expected"; fi
    done
    entries=$(grep -c '"path": ' <<<"$described")
    if [ "$entries" -eq "$count" ]; then passed=$((passed + 1)); else
        failed=$((failed + 1)); printf 'FAILED describe %s: %s entries\n' "$type" "$entries"; fi
}
check_description AppSettings 24 '"path": "pellix_core::config::AppSettings"' \
    '"docs": " User-editable settings, persisted as JSON by `pellix-storage`."' \
    '"path": "pellix_core::domain::export::ExportSettings"' \
    '"docs": " Download and install signed updates in the background. When off,\n Pellix still checks and offers them."'
check_description EditorProject 23 '"path": "pellix_core::domain::editor::ZoomFocus"' \
    '"docs": " Blurred or highlighted areas of the recording, in source time."'
check_description CameraStyle 4 '"docs": " Webcam bubble over the recording."' \
    '"docs": " Colour grading, each -1 to 1 with 0 leaving the picture as shot."'

# usage errors
check_prefix "unknown type" "pellix-core-tool: unknown type Nope" 2 "" read Nope
check_prefix "unknown option" "pellix-core-tool: unknown option --fast" 2 "" read RecordingMeta --fast

# transcripts, capture targets and permissions
check "segment without words" '{"speaker":"others","startMs":5,"endMs":9,"text":"ok","words":[]}' 0 \
    '{"speaker":"others","startMs":5,"endMs":9,"text":"ok"}' read TranscriptSegment
check "empty capture targets" '{"displays":[],"windows":[],"apps":[],"cameras":[],"devices":[]}' 0 \
    '{"displays":[],"windows":[],"apps":[],"cameras":[],"devices":[]}' read CaptureTargets
check "display without isMain" 'serialization error: missing field `isMain`' 1 \
    '{"id":4294967295,"name":"Main display","x":0,"y":0,"width":1920,"height":1080}' read DisplayInfo --value
check "permission kind as a null member" '"inputMonitoring"' 0 '{"inputMonitoring":null}' read PermissionKind --value

# A NUL byte cannot travel in a shell variable, so this input is piped as it stands.
nul_output=$(printf '"screen"\0 junk' | timeout 20 "$tool" read RecordingKind --text 2>&1)
nul_status=$?
nul_expected="serialization error: parse error at line 1, column 9: syntax error while parsing value - unexpected NUL byte; expected end of input at line 1 column 9"
if [ "$nul_status" -eq 1 ] && [ "$nul_output" = "$nul_expected" ]; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    printf 'FAILED NUL after the document\n  expected (1): %s\n  got (%s): %s\n' "$nul_expected" "$nul_status" "$nul_output"
fi

printf '%d passed, %d failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
