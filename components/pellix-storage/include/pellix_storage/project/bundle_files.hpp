#pragma once

// The names inside a recording bundle ("<slug>-<short id>.pellix"), shared by every part of the
// back end that reads or writes one. What each file holds belongs to the code that writes it.

#include <string_view>

namespace pellix_storage::project {

inline constexpr std::string_view bundle_extension = "pellix";

inline constexpr std::string_view screen_movie_file = "recording.mov";
inline constexpr std::string_view camera_movie_file = "webcam.mov";
inline constexpr std::string_view camera_cutout_movie_file = "webcam-cutout.mov";
inline constexpr std::string_view cursor_track_file = "cursor.jsonl";
inline constexpr std::string_view keys_track_file = "keys.jsonl";
inline constexpr std::string_view thumbnail_file = "thumbnail.jpg";
inline constexpr std::string_view project_file = "project.json";
inline constexpr std::string_view editor_document_file = "editor.json";
inline constexpr std::string_view transcript_file = "transcript.json";
// Present only while the recording runs; recovery looks for it at start-up.
inline constexpr std::string_view in_progress_marker_file = "recording.inprogress.json";
// What recovery renames the marker to when it finds no usable media.
inline constexpr std::string_view unrecoverable_marker_file = "recording.unrecoverable.json";
// Caches that can always be computed again.
inline constexpr std::string_view microphone_levels_file = "mic-levels.json";
inline constexpr std::string_view face_track_file = "face-track.json";

inline constexpr std::string_view captions_folder = "captions";

// Extensions of the caption files in captions/.
inline constexpr std::string_view json_caption_extension = "json";
inline constexpr std::string_view subrip_caption_extension = "srt";
inline constexpr std::string_view webvtt_caption_extension = "vtt";

} // namespace pellix_storage::project
