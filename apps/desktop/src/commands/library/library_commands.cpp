// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/frame/trusted_bundle.hpp"
#include "commands/library/library_commands.hpp"
#include "pellix_core/events/app_event.hpp"

namespace pellix_desktop_lib::commands::library {
namespace {

using error::answered;

void publish_library_changed(state::AppState& state)
{
    state.events.publish(pellix_core::events::AppEvent(pellix_core::events::app_event::LibraryChanged{}));
}

// The record's movie, once its bundle path has passed the bundle check.
pellix_core::Result<std::filesystem::path> recording_movie(state::AppState& state, const RecordingId& id)
{
    // An error from the library or a refused bundle path returns from here. A bundle "/r/a.pellix"
    // gives "/r/a.pellix/recording.mov"; whether that movie exists is not checked.
    const RecordingMeta record = PELLIX_TRY(state.library->get(id));
    const std::filesystem::path bundle = PELLIX_TRY(frame::trusted_bundle(record));
    return bundle / recording_file_name;
}

} // namespace

std::expected<std::vector<RecordingMeta>, CommandError> list_recordings(state::AppState& state)
{
    // `answered` turns the library's result into the command's, with the error as a CommandError;
    // the other commands here use it the same way.
    return answered(state.library->list());
}

std::expected<RecordingMeta, CommandError> get_recording(state::AppState& state, RecordingId id)
{
    return answered(state.library->get(id));
}

std::expected<std::vector<SearchHit>, CommandError> search_recordings(state::AppState& state, std::string query)
{
    return answered(state.library->search(query));
}

std::expected<void, CommandError> rename_recording(state::AppState& state, RecordingId id, std::string title)
{
    // The event depends on the library's answer, so a refused rename tells the pages nothing.
    auto renamed = answered(state.library->rename(id, title));
    if (renamed)
        publish_library_changed(state);
    return renamed;
}

std::expected<void, CommandError> open_recording(state::AppState& state, const SystemOpener& opener, RecordingId id)
{
    // The value here is a path while the command answers with none, so only the error is converted
    // and passed on; the opener is not called in that case.
    auto movie = recording_movie(state, id);
    if (!movie)
        return std::unexpected(error::command_error_from_core(movie.error()));
    return answered(opener.open(movie->string()));
}

std::expected<void, CommandError> reveal_recording(state::AppState& state, const SystemOpener& opener, RecordingId id)
{
    auto movie = recording_movie(state, id);
    if (!movie)
        return std::unexpected(error::command_error_from_core(movie.error()));
    // Reveal hands over the movie inside the bundle, not the bundle folder, after the same checks
    // as open.
    return answered(opener.reveal(movie->string()));
}

std::expected<void, CommandError> delete_recording(state::AppState& state, RecordingId id)
{
    // The record is fetched only for its bundle path. The check has to come before
    // delete_recording, which is given just the id and may move the folder. A bundle that is
    // already gone passes the check, so its rows can still be dropped.
    auto record = state.library->get(id);
    if (!record)
        return std::unexpected(error::command_error_from_core(record.error()));
    // The library checks the folder too, but follows a link named like a bundle; this check
    // does not.
    if (auto trusted = frame::trusted_bundle(*record); !trusted)
        return std::unexpected(error::command_error_from_core(trusted.error()));
    // The event follows only a completed delete; after a failure the pages keep the list they
    // have.
    auto deleted = answered(state.library->delete_recording(id));
    if (deleted)
        publish_library_changed(state);
    return deleted;
}

} // namespace pellix_desktop_lib::commands::library
