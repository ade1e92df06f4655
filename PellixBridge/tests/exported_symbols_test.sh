#!/bin/sh
# Fails when the library exports anything but the pellix_ functions, or exports none of them.
set -eu
library="$1"
symbols=$(nm -D --defined-only "$library" | awk '{ print $NF }')
if [ -z "$symbols" ]; then
    echo "no exported symbols in $library"
    exit 1
fi
foreign=$(printf '%s\n' "$symbols" | grep -v '^pellix_' || true)
if [ -n "$foreign" ]; then
    echo "exports that are not pellix_ functions:"
    printf '%s\n' "$foreign"
    exit 1
fi
printf '%s\n' "$symbols" | grep -qx pellix_string_free
printf '%s\n' "$symbols" | grep -qx pellix_bridge_version
for required in pellix_permission_status pellix_permission_request pellix_open_privacy_settings pellix_resize_window; do
    printf '%s\n' "$symbols" | grep -qx "$required" || { echo "$required is not exported"; exit 1; }
done
printf '%s\n' "$symbols" | grep -qx pellix_capture_devices || { echo "pellix_capture_devices is not exported"; exit 1; }
printf '%s\n' "$symbols" | grep -qx pellix_device_dimensions || { echo "pellix_device_dimensions is not exported"; exit 1; }
printf '%s\n' "$symbols" | grep -qx pellix_capture_start || { echo "pellix_capture_start is not exported"; exit 1; }
printf '%s\n' "$symbols" | grep -qx pellix_capture_stop || { echo "pellix_capture_stop is not exported"; exit 1; }
printf '%s\n' "$symbols" | grep -qx pellix_keys_start || { echo "pellix_keys_start is not exported"; exit 1; }
printf '%s\n' "$symbols" | grep -qx pellix_keys_stop || { echo "pellix_keys_stop is not exported"; exit 1; }
printf '%s\n' "$symbols" | grep -qx pellix_cursor_sprites || { echo "pellix_cursor_sprites is not exported"; exit 1; }
printf '%s\n' "$symbols" | grep -qx pellix_cursor_kind || { echo "pellix_cursor_kind is not exported"; exit 1; }
for required in pellix_audio_tracks pellix_mic_levels pellix_face_track pellix_speech_locales pellix_transcribe; do
    printf '%s\n' "$symbols" | grep -qx "$required" || { echo "$required is not exported"; exit 1; }
done
for required in pellix_translation_languages pellix_translation_status pellix_translate; do
    printf '%s\n' "$symbols" | grep -qx "$required" || { echo "$required is not exported"; exit 1; }
done
printf '%s\n' "$symbols" | grep -qx pellix_export || { echo "pellix_export is not exported"; exit 1; }
