#pragma once

// Every command the web interface may invoke, declared once, in the order the bindings list them.
// A handler is attached to one of these by `attach<cmd::…>` (attach.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calls/call_recording_mode.hpp"
#include "commands/backgrounds/wallpaper.hpp"
#include "commands/calls/active_call.hpp"
#include "commands/registry/command_declaration.hpp"
#include "commands/registry/command_docs.hpp"
#include "commands/system/app_info.hpp"
#include "commands/transcripts/speech_languages.hpp"
#include "error/command_error.hpp"
#include "events/ui_events.hpp"
#include "pellix_core/config_json.hpp"
#include "pellix_core/domain/capture_request_json.hpp"
#include "pellix_core/domain/capture_targets_json.hpp"
#include "pellix_core/domain/cursor_sprite_json.hpp"
#include "pellix_core/domain/editor_project_json.hpp"
#include "pellix_core/domain/editor_view_json.hpp"
#include "pellix_core/domain/export_json.hpp"
#include "pellix_core/domain/permission_json.hpp"
#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/domain/transcript_json.hpp"
#include "updates/update_status.hpp"

namespace pellix_desktop_lib::commands::registry::cmd {

using pellix_core::config::AppSettings;
using pellix_core::domain::capture::CaptureTargets;
using pellix_core::domain::capture::DisplayInfo;
using pellix_core::domain::capture::RecorderStatus;
using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::editor::ClipSegment;
using pellix_core::domain::editor::CursorSprite;
using pellix_core::domain::editor::EditorProject;
using pellix_core::domain::editor::EditorState;
using pellix_core::domain::editor::Music;
using pellix_core::domain::editor::PreviewPlan;
using pellix_core::domain::editor::ZoomRegion;
using pellix_core::domain::exporting::ExportSettings;
using pellix_core::domain::permission::PermissionKind;
using pellix_core::domain::permission::PermissionState;
using pellix_core::domain::permission::PermissionStatus;
using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingMeta;
using pellix_core::domain::transcript::CaptionTrack;
using pellix_core::domain::transcript::SearchHit;
using pellix_core::domain::transcript::Transcript;
using Text = std::string;
using SpeechSpan = std::pair<std::uint32_t, std::uint32_t>;
using Id = Arg<"id", RecordingId>;

// clang-format off
using app_info = Command<"app_info", Runs::Inline, Value<system::AppInfo>, no_docs>;
using open_website = Command<"open_website", Runs::Inline, Fallible<void>, docs::open_website, Arg<"page", Text>>;
using open_recordings_folder = Command<"open_recordings_folder", Runs::Inline, Fallible<void>, docs::open_recordings_folder>;
using open_logs_folder = Command<"open_logs_folder", Runs::Sync, Fallible<void>, docs::open_logs_folder>;
using list_permissions = Command<"list_permissions", Runs::Sync, Value<std::vector<PermissionStatus>>, no_docs>;
using request_permission = Command<"request_permission", Runs::Inline, Fallible<PermissionState>, no_docs, Arg<"kind", PermissionKind>>;
using open_permission_settings = Command<"open_permission_settings", Runs::Inline, Value<bool>, no_docs, Arg<"kind", PermissionKind>>;
using get_settings = Command<"get_settings", Runs::Sync, Value<AppSettings>, no_docs>;
using update_settings = Command<"update_settings", Runs::Sync, Fallible<AppSettings>, no_docs, Arg<"settings", AppSettings>>;
using list_recordings = Command<"list_recordings", Runs::Sync, Fallible<std::vector<RecordingMeta>>, no_docs>;
using rename_recording = Command<"rename_recording", Runs::Sync, Fallible<void>, no_docs, Id, Arg<"title", Text>>;
using open_recording = Command<"open_recording", Runs::Sync, Fallible<void>, docs::open_recording, Id>;
using reveal_recording = Command<"reveal_recording", Runs::Sync, Fallible<void>, no_docs, Id>;
using delete_recording = Command<"delete_recording", Runs::Sync, Fallible<void>, docs::delete_recording, Id>;
using import_video = Command<"import_video", Runs::Async, Fallible<std::optional<RecordingMeta>>, docs::import_video, Arg<"path", std::optional<Text>>>;
using list_wallpapers = Command<"list_wallpapers", Runs::Async, Fallible<std::vector<backgrounds::Wallpaper>>, docs::list_wallpapers>;
using prepare_background = Command<"prepare_background", Runs::Async, Fallible<std::optional<Text>>, docs::prepare_background, Arg<"source", std::optional<Text>>>;
using list_capture_targets = Command<"list_capture_targets", Runs::RouterAsync, Fallible<CaptureTargets>, docs::list_capture_targets>;
using start_recording = Command<"start_recording", Runs::Sync, Fallible<void>, no_docs, Arg<"request", RecordingRequest>>;
using confirm_countdown = Command<"confirm_countdown", Runs::Inline, Nothing, no_docs>;
using cancel_countdown = Command<"cancel_countdown", Runs::Sync, Nothing, no_docs>;
using pause_recording = Command<"pause_recording", Runs::Sync, Fallible<RecorderStatus>, no_docs>;
using resume_recording = Command<"resume_recording", Runs::Sync, Fallible<RecorderStatus>, no_docs>;
using stop_recording = Command<"stop_recording", Runs::Sync, Nothing, no_docs>;
using recorder_status = Command<"recorder_status", Runs::Sync, Value<RecorderStatus>, no_docs>;
using take_recovered_recordings = Command<"take_recovered_recordings", Runs::Inline, Value<std::vector<Text>>, docs::take_recovered_recordings>;
using resize_window = Command<"resize_window", Runs::RouterAsync, Fallible<void>, docs::resize_window, Arg<"window_id", std::uint32_t>, Arg<"width", double>, Arg<"height", double>>;
using toggle_speaker_notes = Command<"toggle_speaker_notes", Runs::Sync, Fallible<bool>, docs::toggle_speaker_notes>;
using open_area_picker = Command<"open_area_picker", Runs::Sync, Fallible<void>, no_docs, Arg<"display", DisplayInfo>>;
using open_capture_bar = Command<"open_capture_bar", Runs::Sync, Fallible<void>, docs::open_capture_bar, Arg<"source", std::optional<Text>>>;
using close_capture_bar = Command<"close_capture_bar", Runs::Sync, Nothing, docs::close_capture_bar>;
using submit_area_selection = Command<"submit_area_selection", Runs::Inline, Fallible<void>, no_docs, Arg<"selection", events::AreaSelected>>;
using cancel_area_selection = Command<"cancel_area_selection", Runs::Sync, Nothing, no_docs>;
using record_call = Command<"record_call", Runs::RouterAsync, Fallible<void>, no_docs, Arg<"bundle_id", Text>, Arg<"mode", pellix_desktop_lib::calls::CallRecordingMode>>;
using dismiss_call_prompt = Command<"dismiss_call_prompt", Runs::Inline, Nothing, no_docs>;
using active_calls = Command<"active_calls", Runs::Sync, Value<std::vector<commands::calls::ActiveCall>>, docs::active_calls>;
using get_recording = Command<"get_recording", Runs::Sync, Fallible<RecordingMeta>, no_docs, Id>;
using search_recordings = Command<"search_recordings", Runs::Sync, Fallible<std::vector<SearchHit>>, no_docs, Arg<"query", Text>>;
using transcribe_recording = Command<"transcribe_recording", Runs::Sync, Fallible<void>, docs::transcribe_recording, Id>;
using translate_recording = Command<"translate_recording", Runs::Sync, Fallible<void>, no_docs, Id, Arg<"language", Text>>;
using is_transcribing = Command<"is_transcribing", Runs::Sync, Value<bool>, no_docs, Id>;
using get_transcript = Command<"get_transcript", Runs::Sync, Fallible<std::optional<Transcript>>, no_docs, Id>;
using caption_languages = Command<"caption_languages", Runs::Sync, Fallible<std::vector<Text>>, no_docs, Id>;
using get_captions = Command<"get_captions", Runs::Sync, Fallible<CaptionTrack>, no_docs, Id, Arg<"language", Text>>;
using reveal_captions = Command<"reveal_captions", Runs::Sync, Fallible<void>, docs::reveal_captions, Id>;
using speech_languages = Command<"speech_languages", Runs::Async, Fallible<transcripts::SpeechLanguages>, no_docs>;
using translation_languages = Command<"translation_languages", Runs::Async, Fallible<std::vector<Text>>, no_docs>;
using load_editor = Command<"load_editor", Runs::Async, Fallible<EditorState>, docs::load_editor, Id>;
using save_editor = Command<"save_editor", Runs::Sync, Fallible<EditorProject>, no_docs, Id, Arg<"project", EditorProject>>;
using preview_plan = Command<"preview_plan", Runs::Async, Fallible<Written<PreviewPlan>>, docs::preview_plan, Id, Arg<"project", EditorProject>>;
using auto_zoom_regions = Command<"auto_zoom_regions", Runs::Sync, Fallible<std::vector<ZoomRegion>>, no_docs, Id, Arg<"scale", double>>;
using speed_up_typing = Command<"speed_up_typing", Runs::Sync, Fallible<std::vector<ClipSegment>>, docs::speed_up_typing, Id, Arg<"segments", std::vector<ClipSegment>>, Arg<"speed", double>>;
using remove_silences = Command<"remove_silences", Runs::Async, Fallible<std::vector<ClipSegment>>, docs::remove_silences, Id, Arg<"segments", std::vector<ClipSegment>>, Arg<"min_ms", std::uint32_t>>;
using choose_music = Command<"choose_music", Runs::Async, Fallible<std::optional<Music>>, docs::choose_music, Id>;
using speech_spans = Command<"speech_spans", Runs::Async, Fallible<std::vector<SpeechSpan>>, docs::speech_spans, Id>;
using cursor_sprites = Command<"cursor_sprites", Runs::Async, Fallible<std::vector<CursorSprite>>, docs::cursor_sprites>;
using prepare_camera_cutout = Command<"prepare_camera_cutout", Runs::Async, Fallible<void>, docs::prepare_camera_cutout, Id>;
using export_recording = Command<"export_recording", Runs::Sync, Fallible<void>, docs::export_recording, Id, Arg<"settings", ExportSettings>>;
using cancel_export = Command<"cancel_export", Runs::Sync, Nothing, no_docs>;
using exporting_recording = Command<"exporting_recording", Runs::Sync, Value<std::optional<RecordingId>>, no_docs>;
using reveal_export = Command<"reveal_export", Runs::Sync, Fallible<void>, no_docs, Arg<"path", Text>>;
using open_export = Command<"open_export", Runs::Sync, Fallible<void>, no_docs, Arg<"path", Text>>;
using copy_export = Command<"copy_export", Runs::Sync, Fallible<void>, docs::copy_export, Arg<"path", Text>>;
using update_status = Command<"update_status", Runs::Sync, Value<updates::UpdateStatus>, no_docs>;
using check_for_updates = Command<"check_for_updates", Runs::Async, Value<updates::UpdateStatus>, docs::check_for_updates, Arg<"install", bool>>;
using install_update = Command<"install_update", Runs::Async, Value<updates::UpdateStatus>, no_docs>;
using restart_to_update = Command<"restart_to_update", Runs::Sync, Fallible<void>, no_docs>;
// clang-format on

using AllCommands = CommandList<app_info, open_website, open_recordings_folder, open_logs_folder, list_permissions,
    request_permission, open_permission_settings, get_settings, update_settings, list_recordings, rename_recording,
    open_recording, reveal_recording, delete_recording, import_video, list_wallpapers, prepare_background,
    list_capture_targets, start_recording, confirm_countdown, cancel_countdown, pause_recording, resume_recording,
    stop_recording, recorder_status, take_recovered_recordings, resize_window, toggle_speaker_notes, open_area_picker,
    open_capture_bar, close_capture_bar, submit_area_selection, cancel_area_selection, record_call,
    dismiss_call_prompt, active_calls, get_recording, search_recordings, transcribe_recording, translate_recording,
    is_transcribing, get_transcript, caption_languages, get_captions, reveal_captions, speech_languages,
    translation_languages, load_editor, save_editor, preview_plan, auto_zoom_regions, speed_up_typing,
    remove_silences, choose_music, speech_spans, cursor_sprites, prepare_camera_cutout, export_recording,
    cancel_export, exporting_recording, reveal_export, open_export, copy_export, update_status, check_for_updates,
    install_update, restart_to_update>;

} // namespace pellix_desktop_lib::commands::registry::cmd
