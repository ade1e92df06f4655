#pragma once

// The commands through which the pages start an export, follow and cancel it, and use the
// finished file. All run on the main thread and answer at once: an export is only queued here,
// and its progress and outcome reach the pages as the export service's events (ExportProgress,
// ExportFinished, ExportFailed), never as a command's answer.
//
// The three commands that hand a file on (reveal, open, copy) first check it with
// ensure_exported_file (exported_file.hpp) and start nothing for a path that fails it.

#include <array>
#include <expected>
#include <optional>
#include <string>

#include "commands/registry/attach.hpp"
#include "error/command_error.hpp"
#include "pellix_core/domain/export.hpp"
#include "pellix_core/domain/recording.hpp"
#include "pellix_platform/desktop/system_opener.hpp"

namespace pellix_desktop_lib::state {
class AppState;
}

namespace pellix_desktop_lib::commands::export_commands {

using error::CommandError;
using pellix_core::domain::exporting::ExportSettings;
using pellix_core::domain::recording::RecordingId;
using pellix_platform::desktop::SystemOpener;

// Remembers `settings` as the last export options, then queues the export into the Exports
// folder. The options are saved before the service checks the frame rate, so a refused rate is
// still remembered; a failed save (or settings the store refuses, such as a caption language
// that is not a language tag) leaves the settings as they were and queues nothing. Neither the
// recording nor a running export is checked: an unknown id fails later as ExportFailed.
std::expected<void, CommandError> export_recording(state::AppState& state, RecordingId id, ExportSettings settings);

// Stops the export running now, if any; waiting ones and later ones are not touched.
void cancel_export(state::AppState& state);

// The recording being exported; none while exports only wait in the queue.
std::optional<RecordingId> exporting_recording(state::AppState& state);

// Show the exported file in the file manager, open it with its default application, or put it
// on the clipboard as file managers copy a file. `path` goes on exactly as given.
std::expected<void, CommandError> reveal_export(state::AppState& state, const SystemOpener& opener, std::string path);
std::expected<void, CommandError> open_export(state::AppState& state, const SystemOpener& opener, std::string path);
// Platform "could not copy to the clipboard" when the clipboard cannot be taken.
std::expected<void, CommandError> copy_export(state::AppState& state, std::string path);

std::array<registry::AttachedHandler, 6> attached_export_commands();

} // namespace pellix_desktop_lib::commands::export_commands
