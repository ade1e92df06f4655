#!/usr/bin/env bash
# Records through pellix-record as a developer would, under the test X server, and checks what it
# prints against the bundle it names.
set -u
tool=$1
passed=0
failed=0

fail() {
    failed=$((failed + 1))
    printf 'FAILED %s\n' "$*"
}
pass() { passed=$((passed + 1)); }

if [ -z "${DISPLAY:-}" ]; then
    echo "DISPLAY is not set: run through scripts/test.sh or scripts/with-test-services.sh"
    exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A two-second recording of the main display.
output=$(timeout 60 "$tool" record --display main --seconds 2 --into "$scratch/data" 2>"$scratch/errors")
status=$?
bundle=$(printf '%s\n' "$output" | head -n 1)
printed_manifest=$(printf '%s\n' "$output" | tail -n +2)
if [ "$status" -ne 0 ]; then
    fail "display recording exited with $status: $(cat "$scratch/errors")"
else
    pass
fi
case $bundle in
    "$scratch/data/Recordings/Recording-"*.pellix) pass ;;
    *) fail "bundle path: $bundle" ;;
esac
if [ -d "$bundle" ] && [ -s "$bundle/recording.mov" ] && [ -s "$bundle/thumbnail.jpg" ] \
    && [ ! -e "$bundle/recording.inprogress.json" ]; then
    pass
else
    fail "bundle files: $(ls -A "$bundle" 2>&1 | tr '\n' ' ')"
fi
if [ -f "$bundle/project.json" ] && [ "$printed_manifest" = "$(cat "$bundle/project.json")" ]; then
    pass
else
    fail "printed manifest differs from $bundle/project.json: $printed_manifest"
fi
case $printed_manifest in
    *'"media": "recording.mov"'*'"type": "display"'*'"screen": true'*) pass ;;
    *) fail "manifest content: $printed_manifest" ;;
esac
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$bundle/recording.mov" 2>/dev/null)
if awk -v d="$duration" 'BEGIN { exit !(d > 1.5 && d < 2.6) }'; then
    pass
else
    fail "movie duration: $duration"
fi

# Paused time is left out of the movie.
output=$(timeout 60 "$tool" record --display main --seconds 2 --pause-at 1 --pause-for 1.5 --into "$scratch/paused" 2>/dev/null)
status=$?
bundle=$(printf '%s\n' "$output" | head -n 1)
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$bundle/recording.mov" 2>/dev/null)
if [ "$status" -eq 0 ] && awk -v d="$duration" 'BEGIN { exit !(d > 1.5 && d < 2.6) }'; then
    pass
else
    fail "paused recording ($status): duration $duration"
fi

# A start that the flow refuses: its text last (after the log), exit code 1, and no bundle left.
errors=$(timeout 30 "$tool" record --audio-only --seconds 1 --into "$scratch/silent" 2>&1 >/dev/null)
status=$?
errors=$(printf '%s\n' "$errors" | tail -n 1)
if [ "$status" -eq 1 ] && [ "$errors" = "invalid input: choose at least one audio source" ] \
    && [ -z "$(ls -A "$scratch/silent/Recordings" 2>/dev/null)" ]; then
    pass
else
    fail "audio only without audio ($status): $errors"
fi

# No X server: the text names the display that could not be opened, whether the tool or the flow
# looks for it.
for arguments in "--display main" "--display 1" "--area 0,0,100,100"; do
    # shellcheck disable=SC2086
    errors=$(DISPLAY=:65123 timeout 30 "$tool" record $arguments --seconds 1 --into "$scratch/nox" 2>&1 >/dev/null)
    status=$?
    errors=$(printf '%s\n' "$errors" | tail -n 1)
    case $errors in
        *"X display :65123"*) [ "$status" -eq 1 ] && pass || fail "record $arguments without X exited with $status" ;;
        *) fail "record $arguments without X ($status): $errors" ;;
    esac
done

# Sound comes from the audio server alone: an audio-only recording needs no X server.
output=$(env -u DISPLAY timeout 60 "$tool" record --audio-only --system-audio --seconds 1 --into "$scratch/audio" \
    2>"$scratch/errors")
status=$?
bundle=$(printf '%s\n' "$output" | head -n 1)
streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$bundle/recording.mov" 2>/dev/null | tr '\n' ' ')
if [ "$status" -eq 0 ] && [ "$streams" = "audio " ] && [ ! -e "$bundle/thumbnail.jpg" ]; then
    pass
else
    fail "audio only without X ($status): streams '$streams': $(tail -n 1 "$scratch/errors")"
fi

# Command lines that name no single source, or no time to record.
for arguments in "" "--seconds 1" "--display main --window 5" "--area 1,2,3" "--display main --seconds 0" \
    "--audio-only --system-audio --seconds 0"; do
    # shellcheck disable=SC2086
    timeout 10 "$tool" record $arguments >/dev/null 2>&1
    status=$?
    if [ "$status" -eq 2 ]; then pass; else fail "record $arguments exited with $status"; fi
done

printf '%d passed, %d failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
