#!/usr/bin/env bash
# pellix-analyze as a developer uses it: on a movie made by the ffmpeg command line, and on a
# recording that pellix-record makes of the test audio server's microphone.
set -u
tool=$1
record=$2
passed=0
failed=0

fail() {
    failed=$((failed + 1))
    printf 'FAILED %s\n' "$*"
}
pass() { passed=$((passed + 1)); }
expect() { # name, expected, actual
    if [ "$2" = "$3" ]; then pass; else fail "$1: expected '$2', got '$3'"; fi
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Stereo system audio, then a mono microphone of 1 s silence and a sine of amplitude 0.5.
ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=48000:d=3.05" \
    -f lavfi -i "aevalsrc=if(lt(t\,1)\,0\,0.5*sin(2*PI*440*t)):s=16000:d=3.05" \
    -map 0:a -map 1:a -c:a pcm_s16le "$scratch/two.mov" || fail "making the movie"

expect "audio tracks" '[{"channels":2,"duration":3.05},{"channels":1,"duration":3.05}]' \
    "$("$tool" audio-tracks "$scratch/two.mov")"
levels=$("$tool" mic-levels "$scratch/two.mov")
silent=$(printf '%s' "$levels" | tr -d '[]' | tr ',' '\n' | head -n 10 | sort -u)
loud=$(printf '%s' "$levels" | tr -d '[]' | tr ',' '\n' | tail -n +11 | sort -u)
expect "level count" 30 "$(printf '%s' "$levels" | awk -F, '{ print NF }')"
expect "silent levels" "-120.0" "$silent"
expect "loud levels" "-9.0" "$loud"

# Faces: none in a test pattern, none in a movie without pictures.
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=320x180:r=10:d=1" -c:v libx264 "$scratch/pattern.mov" ||
    fail "making the pattern movie"
expect "no faces in a pattern" "[]" "$("$tool" face-track "$scratch/pattern.mov")"
expect "no faces without video" "[]" "$("$tool" face-track "$scratch/two.mov")"
"$tool" face-track "$scratch/missing.mov" >/dev/null 2>"$scratch/errors"
expect "face-track of a missing movie" "1 pellix-analyze: platform error: could not open the movie: No such file or directory" \
    "$? $(cat "$scratch/errors")"

# A bad movie or command line.
"$tool" audio-tracks "$scratch/missing.mov" >/dev/null 2>"$scratch/errors"
expect "missing movie exit" 1 $?
expect "missing movie text" "pellix-analyze: platform error: could not open the movie: No such file or directory" \
    "$(cat "$scratch/errors")"
for arguments in "" "frobnicate" "mic-levels" "speech-spans 1234" "editor-state 1234" "auto-zoom 1234 x --data d" \
    "auto-zoom 1234 nan --data d" \
    "transcribe 1234" "transcribe 1234 --data" "face-track" "face-points 1234" "plan" "sample 1234"; do
    # shellcheck disable=SC2086
    "$tool" $arguments >/dev/null 2>&1
    expect "'$arguments' exit" 2 $?
done

# A real recording of the test audio server's (silent) microphone.
output=$(timeout 60 "$record" record --audio-only --microphone --seconds 2 --into "$scratch/data" 2>"$scratch/errors")
status=$?
bundle=$(printf '%s\n' "$output" | head -n 1)
id=$(printf '%s\n' "$output" | sed -n 's/^ *"id": "\([0-9a-f-]*\)",$/\1/p')
if [ "$status" -ne 0 ] || [ -z "$id" ]; then
    fail "recording ($status, id '$id'): $(tail -n 1 "$scratch/errors")"
else
    pass
    case $("$tool" audio-tracks "$bundle/recording.mov") in
        '[{"channels":1,"duration":'*'}]') pass ;;
        *) fail "recording's audio tracks: $("$tool" audio-tracks "$bundle/recording.mov")" ;;
    esac
    expect "speech spans of silence" "[]" "$("$tool" speech-spans "$id" --data "$scratch/data")"
    if [ -s "$bundle/mic-levels.json" ]; then pass; else fail "no mic-levels.json"; fi
    # No camera movie: no face points, and nothing written. With one, it is tracked and the result kept.
    expect "face points without a camera" "null" "$("$tool" face-points "$id" --data "$scratch/data")"
    if [ -e "$bundle/face-track.json" ]; then fail "face-track.json without a camera"; else pass; fi
    cp "$scratch/pattern.mov" "$bundle/webcam.mov"
    expect "face points of a pattern" "[]" "$("$tool" face-points "$id" --data "$scratch/data")"
    expect "face-track.json of a pattern" "[]" "$(cat "$bundle/face-track.json" 2>/dev/null)"
    unknown=3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c
    "$tool" speech-spans "$unknown" --data "$scratch/data" >/dev/null 2>"$scratch/errors"
    expect "unknown recording exit" 1 $?
    expect "unknown recording text" "pellix-analyze: not found: recording $unknown" "$(cat "$scratch/errors")"

    # Opening it for the editor: without telemetry, then with a pointer track of one press.
    state=$("$tool" editor-state "$id" --data "$scratch/data")
    case $state in
        *'"zoom":{"auto":false,"defaultScale":2.0,"regions":[]}'*'"hasCursor":false'*'"audioTracks":["microphone"],"clicks":[]}') pass ;;
        *) fail "editor state without telemetry: $state" ;;
    esac
    "$tool" auto-zoom "$id" --data "$scratch/data" >/dev/null 2>"$scratch/errors"
    expect "auto zoom without a cursor exit" 1 $?
    expect "auto zoom without a cursor text" "pellix-analyze: invalid input: this recording has no cursor data" \
        "$(cat "$scratch/errors")"
    printf '{"t":0,"x":0.25000,"y":0.50000,"b":1,"c":"arrow"}\n{"t":40,"x":0.25000,"y":0.50000,"b":0,"c":"arrow"}\n' \
        >"$bundle/cursor.jsonl"
    state=$("$tool" editor-state "$id" --data "$scratch/data")
    case $state in
        *'"zoom":{"auto":true,"defaultScale":2.0,"regions":[{"startMs":0,"endMs":1800,"scale":2.0,'*'"hasCursor":true'*'"clicks":[0]}') pass ;;
        *) fail "editor state with a cursor track: $state" ;;
    esac
    expect "auto zoom clamps the scale" '[{"startMs":0,"endMs":1800,"scale":5.0,"focus":{"type":"cursor"},"loupe":false}]' \
        "$("$tool" auto-zoom "$id" 9 --data "$scratch/data")"
    expect "auto zoom at the default scale" '[{"startMs":0,"endMs":1800,"scale":2.0,"focus":{"type":"cursor"},"loupe":false}]' \
        "$("$tool" auto-zoom "$id" --data "$scratch/data")"
    if [ ! -e "$bundle/editor.json" ]; then pass; else fail "editor-state wrote editor.json"; fi
    printf '{}' >"$bundle/editor.json"
    "$tool" editor-state "$id" --data "$scratch/data" >/dev/null 2>"$scratch/errors"
    expect "empty document exit" 1 $?
    expect "empty document text" "pellix-analyze: serialization error: missing field \`version\` at line 1 column 2" \
        "$(cat "$scratch/errors")"

    # The real transcription service on the silent recording: no speech, an empty Spanish track.
    events=$(timeout 60 "$tool" transcribe "$id" --data "$scratch/data" --translate es 2>"$scratch/errors")
    expect "transcribe exit" 0 $?
    expect "first event" "{\"type\":\"transcriptionProgress\",\"id\":\"$id\",\"progress\":0.0}" \
        "$(printf '%s\n' "$events" | head -n 1)"
    expect "outcome events" "{\"type\":\"transcriptionFinished\",\"id\":\"$id\"}
{\"type\":\"translationFinished\",\"id\":\"$id\",\"language\":\"es\"}" "$(printf '%s\n' "$events" | tail -n 2)"
    expect "translated captions" '{
  "language": "es",
  "isTranslation": true,
  "cues": []
}' "$(cat "$bundle/captions/es.json")"
    expect "unknown recording's events" \
        "{\"type\":\"transcriptionFailed\",\"id\":\"$unknown\",\"message\":\"not found: recording $unknown\"}" \
        "$("$tool" transcribe "$unknown" --data "$scratch/data" 2>/dev/null)"
fi

# Speech: espeak-ng says "hello world" after a second of silence, in a movie's mono AAC track.
espeak-ng -v en-us+m1 -s 150 -w "$scratch/voice.wav" "hello world" &&
    sox -n -r 22050 -c 1 -b 16 "$scratch/quiet.wav" trim 0 1.0 &&
    sox "$scratch/quiet.wav" "$scratch/voice.wav" "$scratch/quiet.wav" -r 16000 "$scratch/spoken.wav" &&
    ffmpeg -nostdin -v error -y -i "$scratch/spoken.wav" -c:a aac "$scratch/spoken.mov" || fail "making the spoken movie"
spoken=$("$tool" transcribe-track "$scratch/spoken.mov" 0 en_US)
case $spoken in
    '{"locale":"en-US","segments":[{"start":'*'"text":"hello world"'*) pass ;;
    *) fail "transcription: $spoken" ;;
esac
expect "no such track" '{"locale":"en-US","segments":[]}' "$("$tool" transcribe-track "$scratch/spoken.mov" 3 2>/dev/null)"
"$tool" transcribe-track "$scratch/spoken.mov" 0 fr-FR >/dev/null 2>"$scratch/errors"
expect "unsupported locale" "pellix-analyze: platform error: On-device transcription does not support fr-FR yet." \
    "$(cat "$scratch/errors")"
for arguments in "transcribe-track $scratch/spoken.mov" "transcribe-track $scratch/spoken.mov -1" "transcribe-track $scratch/spoken.mov 0x"; do
    # shellcheck disable=SC2086
    "$tool" $arguments >/dev/null 2>&1
    expect "'$arguments' exit" 2 $?
done

# The camera cut-out of a recording with the synthetic camera beside the screen.
output=$(PELLIX_TEST_DEVICES=1 timeout 60 "$record" record --display main --camera pellix-test-camera --seconds 1 \
    --into "$scratch/camera" 2>"$scratch/errors")
status=$?
bundle=$(printf '%s\n' "$output" | head -n 1)
id=$(printf '%s\n' "$output" | sed -n 's/^ *"id": "\([0-9a-f-]*\)",$/\1/p')
if [ "$status" -ne 0 ] || [ ! -s "$bundle/webcam.mov" ]; then
    fail "camera recording ($status): $(tail -n 1 "$scratch/errors")"
else
    case $("$tool" editor-state "$id" --data "$scratch/camera") in
        *'"hasWebcam":true,"hasCameraCutout":false'*) pass ;;
        *) fail "editor state before the cut-out" ;;
    esac
    expect "cutout" "{\"cutout\":\"$bundle/webcam-cutout.mov\"}" \
        "$("$tool" cutout "$id" --data "$scratch/camera" 2>"$scratch/progress")"
    expect "cutout codec" "prores" "$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name \
        -of csv=p=0 "$bundle/webcam-cutout.mov")"
    case $(head -n 1 "$scratch/progress") in
        'progress '[01].*) pass ;;
        *) fail "cutout progress: $(head -n 1 "$scratch/progress")" ;;
    esac
    case $("$tool" editor-state "$id" --data "$scratch/camera") in
        *'"hasCameraCutout":true'*) pass ;;
        *) fail "editor state after the cut-out: no hasCameraCutout" ;;
    esac
    "$tool" cutout "$id" --data "$scratch/data" >/dev/null 2>&1
    expect "cutout of an unknown recording exit" 1 $?
fi
"$tool" cutout "$id" >/dev/null 2>&1
expect "'cutout' without --data exit" 2 $?

printf '%d passed, %d failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
