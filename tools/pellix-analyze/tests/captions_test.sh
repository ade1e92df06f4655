#!/usr/bin/env bash
# pellix-analyze captions as a developer uses it, on a transcript file this script writes.
set -u
tool=$1
passed=0
failed=0

fail() {
    failed=$((failed + 1))
    printf 'FAILED %s\n' "$*"
}
expect() { # name, expected, actual
    if [ "$2" = "$3" ]; then passed=$((passed + 1)); else fail "$1: expected '$2', got '$3'"; fi
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Two segments of the microphone: a pause of 1300 ms splits the first; the second has no words.
cat >"$scratch/transcript.json" <<'JSON'
{"locale": "en-US", "createdAt": "2026-03-01T09:15:02+01:00", "segments": [
  {"speaker": "you", "startMs": 0, "endMs": 2000, "text": "R&D <b> later",
   "words": [{"startMs": 0, "endMs": 300, "text": "R&D"}, {"startMs": 300, "endMs": 400, "text": "<b>"},
             {"startMs": 1700, "endMs": 2000, "text": "later"}]},
  {"speaker": "others", "startMs": 360000000, "endMs": 360000000, "text": "Done."}
]}
JSON

expect "json" '{
  "language": "en-US",
  "isTranslation": false,
  "cues": [
    {
      "startMs": 0,
      "endMs": 400,
      "speaker": "you",
      "text": "R&D <b>"
    },
    {
      "startMs": 1700,
      "endMs": 2000,
      "speaker": "you",
      "text": "later"
    },
    {
      "startMs": 360000000,
      "endMs": 360000001,
      "speaker": "others",
      "text": "Done."
    }
  ]
}' "$("$tool" captions "$scratch/transcript.json")"
expect "json named" "$("$tool" captions "$scratch/transcript.json")" "$("$tool" captions "$scratch/transcript.json" json)"
expect "srt" '1
00:00:00,000 --> 00:00:00,400
R&D <b>

2
00:00:01,700 --> 00:00:02,000
later

3
100:00:00,000 --> 100:00:00,001
Done.' "$("$tool" captions "$scratch/transcript.json" srt)"
expect "vtt" 'WEBVTT

00:00:00.000 --> 00:00:00.400
R&amp;D &lt;b&gt;

00:00:01.700 --> 00:00:02.000
later

100:00:00.000 --> 100:00:00.001
Done.' "$("$tool" captions "$scratch/transcript.json" vtt)"

# What is not a transcript, and bad command lines.
"$tool" captions "$scratch/missing.json" >/dev/null 2>"$scratch/errors"
expect "missing transcript exit" 1 $?
expect "missing transcript text" "pellix-analyze: not found: no transcript at $scratch/missing.json" "$(cat "$scratch/errors")"
printf '{"locale": "en-US", "createdAt": "2026-03-01T09:15:02Z", "segments": [{"speaker": "You"}]}' >"$scratch/bad.json"
"$tool" captions "$scratch/bad.json" >/dev/null 2>"$scratch/errors"
expect "bad transcript exit" 1 $?
case $(cat "$scratch/errors") in
    'pellix-analyze: serialization error: unknown variant `You`, expected `you` or `others`'*) passed=$((passed + 1)) ;;
    *) fail "bad transcript text: $(cat "$scratch/errors")" ;;
esac
"$tool" captions "$scratch" >/dev/null 2>&1
expect "a folder exit" 1 $?
for arguments in "captions" "captions $scratch/transcript.json ass" "captions $scratch/transcript.json srt x"; do
    # shellcheck disable=SC2086
    "$tool" $arguments >/dev/null 2>&1
    expect "'$arguments' exit" 2 $?
done

printf '%d passed, %d failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
