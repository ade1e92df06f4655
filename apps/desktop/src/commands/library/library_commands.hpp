#pragma once

// The commands through which the pages read and manage the library: listing, looking up,
// searching and renaming records, opening or revealing a recording's movie, and moving a
// recording to the Trash. All run on the main thread and answer at once.
//
// Events: LibraryChanged after a successful rename or delete, and only then.
//
// A record's bundle path comes from the database; the commands that touch files (open, reveal,
// delete) use it only when it has the form of a bundle folder, and refuse any other with
// "invalid input: invalid path" before anything is started or moved.

#include <array>
#include <expected>
#include <string>
#include <vector>

#include "commands/registry/attach.hpp"
#include "error/command_error.hpp"
#include "pellix_core/domain/recording.hpp"
#include "pellix_core/domain/transcript.hpp"
#include "pellix_platform/desktop/system_opener.hpp"

namespace pellix_desktop_lib::state {
class AppState;
}

namespace pellix_desktop_lib::commands::library {

using error::CommandError;
using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingMeta;
using pellix_core::domain::transcript::SearchHit;
using pellix_platform::desktop::SystemOpener;

// The movie of a bundle, the file open and reveal hand over.
inline constexpr std::string_view recording_file_name = "recording.mov";

std::expected<std::vector<RecordingMeta>, CommandError> list_recordings(state::AppState& state);
std::expected<RecordingMeta, CommandError> get_recording(state::AppState& state, RecordingId id);
std::expected<std::vector<SearchHit>, CommandError> search_recordings(state::AppState& state, std::string query);
std::expected<void, CommandError> rename_recording(state::AppState& state, RecordingId id, std::string title);
// The movie need not exist: what the desktop does with a missing file is not awaited.
std::expected<void, CommandError> open_recording(state::AppState& state, const SystemOpener& opener, RecordingId id);
std::expected<void, CommandError> reveal_recording(state::AppState& state, const SystemOpener& opener, RecordingId id);
// The bundle goes to the Trash (never deleted outright), then the rows; a bundle already gone
// still drops the rows. When the Trash refuses, the rows stay.
std::expected<void, CommandError> delete_recording(state::AppState& state, RecordingId id);

std::array<registry::AttachedHandler, 8> attached_library_commands();

} // namespace pellix_desktop_lib::commands::library
