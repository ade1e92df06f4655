#!/usr/bin/env bash
# pellix-export-tool recording as a developer uses it: a recording of a library in a scratch data
# folder, its movie made by the ffmpeg command line, exported through the export service.
set -u
tool=$1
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
data="$scratch/data"
bundle="$scratch/Movies/demo.pellix"
id=3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c
mkdir -p "$data" "$bundle"
printf '{"recordingsDir":"%s"}' "$scratch/Movies" >"$data/settings.json"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=320x180:r=30:d=2" -c:v libx264 -preset ultrafast \
    "$bundle/recording.mov" || fail "making the movie"

# Failures print their text last on standard error, after the service's log lines.
# The first run makes the library; the recording is not in it yet.
"$tool" recording --into "$data" "$id" >"$scratch/out" 2>"$scratch/err"
expect "unknown recording exits with 1" 1 $?
expect "unknown recording says so" "pellix-export-tool: not found: recording $id" "$(tail -n 1 "$scratch/err")"
sqlite3 "$data/library.sqlite" "INSERT INTO recordings VALUES ('$id', 'Demo: take/1', 'screen', \
    '2025-03-01T09:30:05Z', 2000, '$bundle')" || fail "adding the recording"

"$tool" recording --into "$data" "$id" --fps 30 --resolution 720 --quality standard >"$scratch/out" 2>"$scratch/err"
expect "an export exits with 0" 0 $?
exported="$scratch/Movies/Exports/Demo- take-1.mp4"
expect "the path comes last" "$exported" "$(tail -n 1 "$scratch/out")"
expect "the first event" "{\"type\":\"exportProgress\",\"id\":\"$id\",\"progress\":0.0}" "$(head -n 1 "$scratch/out")"
expect "the outcome event" "{\"type\":\"exportFinished\",\"id\":\"$id\",\"path\":\"$exported\"}" \
    "$(tail -n 2 "$scratch/out" | head -n 1)"
progress=$(grep -c '"exportProgress"' "$scratch/out")
if [ "$progress" -ge 3 ] && [ "$progress" -le 102 ]; then pass; else fail "progress events: $progress"; fi
# The shorter side is the resolution asked for.
expect "an H.264 movie 720 high" "h264,720" \
    "$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,height -of csv=p=0 "$exported")"

"$tool" recording --into "$data" "$id" --fps 29 >"$scratch/out" 2>"$scratch/err"
expect "a refused rate exits with 1" 1 $?
expect "a refused rate says why" "pellix-export-tool: invalid input: frame rate must be 24, 25, 30, 50 or 60" \
    "$(tail -n 1 "$scratch/err")"

"$tool" recording --into "$data" "$id" --burn-in fr >"$scratch/out" 2>"$scratch/err"
expect "missing captions exit with 1" 1 $?
expect "missing captions say so" \
    "pellix-export-tool: not found: fr captions; transcribe the recording first" "$(tail -n 1 "$scratch/err")"
expect "the failure is the last event" \
    "{\"type\":\"exportFailed\",\"id\":\"$id\",\"message\":\"not found: fr captions; transcribe the recording first\"}" \
    "$(tail -n 1 "$scratch/out")"

# Ctrl+C once the export is under way cancels it.
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=320x180:r=30:d=12" -c:v libx264 -preset ultrafast \
    "$bundle/recording.mov" || fail "making the long movie"
sqlite3 "$data/library.sqlite" "UPDATE recordings SET duration_ms = 12000" || fail "lengthening the recording"
"$tool" recording --into "$data" "$id" --fps 30 --resolution 720 >"$scratch/out" 2>"$scratch/err" &
exporting=$!
for _ in $(seq 1 600); do
    grep -q '"progress":0\.[0-9]*[1-9]' "$scratch/out" && break
    sleep 0.05
done
kill -INT "$exporting"
wait "$exporting"
expect "a cancelled export exits with 1" 1 $?
expect "a cancelled export says so" "pellix-export-tool: platform error: Export cancelled." "$(tail -n 1 "$scratch/err")"

for line in "recording $id" "recording --into $data" "recording --into $data not-an-id" \
    "recording --into $data $id --format webm" "recording --into $data $id --fps" \
    "recording --into $data $id --resolution 480" "recording --into $data $id --quality best" \
    "recording --into $data $id extra"; do
    # shellcheck disable=SC2086
    "$tool" $line >/dev/null 2>&1
    expect "bad command line '$line'" 2 $?
done
expect "nothing else was written" "Demo- take-1.mp4" "$(ls "$scratch/Movies/Exports")"

printf '%d passed, %d failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
