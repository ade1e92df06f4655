#pragma once

// The editor's media commands: the background music picked for a recording, the desktop's cursor
// images, and the background-removed camera video. All are asynchronous: what blocks (the copy,
// the module's drawing and segmentation) runs on the blocking pool, and the music dialog holds no
// thread while it is open.
//
// choose_music: the dialog first; a cancel answers null before the recording is looked up. The
// picked file is copied into the bundle as "music.{ext}" (music_file.hpp): a failed copy leaves
// the music in use whole, and picking the bundle's own file leaves it alone.
//
// prepare_camera_cutout: null at once when "webcam-cutout.mov" is there; otherwise the module
// writes it from "webcam.mov", every progress fraction going to every window as the plain event
// "camera-cutout-progress". One run per recording at a time: a call that comes while one runs
// waits for it and answers its outcome. Temporary ".cutout-*.mov" files an interrupted run left
// are removed before a new run starts.
//
// A record whose bundle is not shaped like one is refused with "invalid input: invalid path"
// before any file is touched.

#include <array>
#include <expected>
#include <optional>
#include <vector>

#include "commands/dialogs/file_dialog.hpp"
#include "commands/frame/blocking_pool.hpp"
#include "commands/frame/deferred.hpp"
#include "commands/registry/attach.hpp"
#include "error/command_error.hpp"
#include "pellix_core/domain/cursor_sprite.hpp"
#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/recording.hpp"

namespace pellix_desktop_lib::bridge {
class EventEmitter;
}
namespace pellix_desktop_lib::state {
class AppState;
}

namespace pellix_desktop_lib::commands::editor {

using error::CommandError;
using pellix_core::domain::recording::RecordingId;

inline constexpr std::string_view music_dialog_title = "Choose music";

using MusicAnswer = std::expected<std::optional<pellix_core::domain::editor::Music>, CommandError>;
using SpritesAnswer = std::expected<std::vector<pellix_core::domain::editor::CursorSprite>, CommandError>;
using CutoutAnswer = std::expected<void, CommandError>;

frame::Deferred<MusicAnswer> choose_music(
    state::AppState& state, const frame::BlockingPool& pool, const dialogs::FileDialog& dialog, RecordingId id);
frame::Deferred<SpritesAnswer> cursor_sprites(state::AppState& state, const frame::BlockingPool& pool);
frame::Deferred<CutoutAnswer> prepare_camera_cutout(
    state::AppState& state, const frame::BlockingPool& pool, bridge::EventEmitter& events, RecordingId id);

std::array<registry::AttachedHandler, 3> attached_media_commands();

} // namespace pellix_desktop_lib::commands::editor
