#pragma once

// import_video: a movie the user already has, made a library recording. Without a path the user
// is asked with the file dialog ("Import a video", movies only), which holds no thread while it
// is open; a cancel answers null with nothing made or published. The import runs on the
// blocking pool, the copy being as long as the movie; LibraryChanged follows a success, and no
// RecordingSaved, so an imported video is not transcribed by itself.

#include <expected>
#include <optional>
#include <string>

#include "commands/dialogs/file_dialog.hpp"
#include "commands/frame/blocking_pool.hpp"
#include "commands/frame/deferred.hpp"
#include "error/command_error.hpp"
#include "pellix_core/domain/recording.hpp"

namespace pellix_desktop_lib::state {
class AppState;
}

namespace pellix_desktop_lib::commands::library {

using ImportAnswer = std::expected<std::optional<pellix_core::domain::recording::RecordingMeta>, error::CommandError>;

inline constexpr std::string_view import_dialog_title = "Import a video";

frame::Deferred<ImportAnswer> import_video(state::AppState& state, const frame::BlockingPool& pool,
    const dialogs::FileDialog& dialog, std::optional<std::string> path);

} // namespace pellix_desktop_lib::commands::library
