// The table of the module this program is linked against, apart from the rest of the client: a
// program that opens the module at run time (the shell) leaves this file out of its link, and so
// the module out of its start.

#include "pellix_macos_bridge/ffi.hpp"

#include "PellixBridge.h"

namespace pellix_macos_bridge::ffi {

BridgeApi BridgeApi::linked()
{
    return BridgeApi{
        .string_free = &pellix_string_free,
        .bridge_version = &pellix_bridge_version,
        .capture_devices = &pellix_capture_devices,
        .device_dimensions = &pellix_device_dimensions,
        .capture_start = &pellix_capture_start,
        .capture_stop = &pellix_capture_stop,
        .keys_start = &pellix_keys_start,
        .keys_stop = &pellix_keys_stop,
        .cursor_sprites = &pellix_cursor_sprites,
        .cursor_kind = &pellix_cursor_kind,
        .permission_status = &pellix_permission_status,
        .permission_request = &pellix_permission_request,
        .open_privacy_settings = &pellix_open_privacy_settings,
        .resize_window = &pellix_resize_window,
        .audio_tracks = &pellix_audio_tracks,
        .mic_levels = &pellix_mic_levels,
        .face_track = &pellix_face_track,
        .video_size = &pellix_video_size,
        .import_movie = &pellix_import_movie,
        .copy_audio_track = &pellix_copy_audio_track,
        .convert_image = &pellix_convert_image,
        .copy_file = &pellix_copy_file,
        .translation_languages = &pellix_translation_languages,
        .translation_status = &pellix_translation_status,
        .translate = &pellix_translate,
        .speech_locales = &pellix_speech_locales,
        .transcribe = &pellix_transcribe,
        .camera_cutout = &pellix_camera_cutout,
        .export_job = &pellix_export,
    };
}

} // namespace pellix_macos_bridge::ffi
