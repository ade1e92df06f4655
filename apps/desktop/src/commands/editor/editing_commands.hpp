#pragma once

// The editor's commands on a recording's document and telemetry: opening and saving the editor
// document, the preview's motion plan, and the automatic edits (zoom around clicks, sped-up
// typing, removed silences) with the speech spans the preview ducks music under.
//
// load_editor, preview_plan, remove_silences and speech_spans read media or simulate the whole
// recording, so they run on the blocking pool; save_editor, auto_zoom_regions and
// speed_up_typing answer at once on the main thread (the tracks they read are cached by the
// render service once load_editor has run).
//
// Every command looks the record up first and works only on a bundle folder that passes the
// bundle check ("invalid input: invalid path" otherwise, before any file is read or written).
// None publishes an event. Only save_editor writes the document; remove_silences and
// speech_spans may write the microphone levels cache.

#include <array>
#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "commands/frame/blocking_pool.hpp"
#include "commands/frame/deferred.hpp"
#include "commands/registry/attach.hpp"
#include "error/command_error.hpp"
#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/editor_view.hpp"
#include "pellix_core/domain/recording.hpp"

namespace pellix_desktop_lib::state {
class AppState;
}

namespace pellix_desktop_lib::commands::editor {

using error::CommandError;
using pellix_core::domain::editor::ClipSegment;
using pellix_core::domain::editor::EditorProject;
using pellix_core::domain::editor::EditorState;
using pellix_core::domain::editor::PreviewPlan;
using pellix_core::domain::editor::ZoomRegion;
using pellix_core::domain::recording::RecordingId;
using SpeechSpan = std::pair<std::uint32_t, std::uint32_t>;

template <class T>
using Answer = std::expected<T, CommandError>;

// The ranges the user's values are brought into.
inline constexpr double lowest_zoom_scale = 1;
inline constexpr double highest_zoom_scale = 5;
inline constexpr double lowest_typing_speed = 1.5;
inline constexpr double highest_typing_speed = 16;

// Without "editor.json" the default project, never written; a stored one normalised.
frame::Deferred<Answer<EditorState>> load_editor(state::AppState& state, const frame::BlockingPool& pool, RecordingId id);

// Normalises, stores "editor.json" through "editor.json.tmp" and answers what was stored. A
// failed write or rename leaves "editor.json" as it was; a bundle folder that is gone is an I/O
// error and is not made again.
Answer<EditorProject> save_editor(state::AppState& state, RecordingId id, EditorProject project);

// The plan is built, and its reply's text written while it is, on the pool thread. A plan the
// memory cannot hold answers "platform error: not enough memory for the preview plan".
frame::Deferred<Answer<registry::Written<PreviewPlan>>> preview_plan(
    state::AppState& state, const frame::BlockingPool& pool, RecordingId id, EditorProject project);

Answer<std::vector<ZoomRegion>> auto_zoom_regions(state::AppState& state, RecordingId id, double scale);

Answer<std::vector<ClipSegment>> speed_up_typing(
    state::AppState& state, RecordingId id, std::vector<ClipSegment> segments, double speed);

frame::Deferred<Answer<std::vector<ClipSegment>>> remove_silences(state::AppState& state,
    const frame::BlockingPool& pool, RecordingId id, std::vector<ClipSegment> segments, std::uint32_t min_ms);

frame::Deferred<Answer<std::vector<SpeechSpan>>> speech_spans(
    state::AppState& state, const frame::BlockingPool& pool, RecordingId id);

std::array<registry::AttachedHandler, 7> attached_editing_commands();

} // namespace pellix_desktop_lib::commands::editor
