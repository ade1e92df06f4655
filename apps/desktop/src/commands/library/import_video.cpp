// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/frame/file_names.hpp"
#include "commands/frame/recordings_folder.hpp"
#include "commands/library/import_video.hpp"
#include "commands/registry/commands.hpp"
#include "pellix_capture/import/video_import.hpp"
#include "pellix_core/events/app_event.hpp"

namespace pellix_desktop_lib::commands::library {
namespace {

using pellix_core::domain::recording::RecordingMeta;

dialogs::FileChoice import_choice()
{
    return {std::string(import_dialog_title), {{"Video", {"mp4", "mov", "m4v"}}}};
}

// A given path and a picked one both end here. The title is worked out before `source` is moved
// into the job; for a path without a file name, such as "/", import_title receives nullopt.
frame::Deferred<ImportAnswer> import_from(state::AppState& state, const frame::BlockingPool& pool, std::filesystem::path source)
{
    std::string title = pellix_capture::import::import_title(frame::file_stem(source));
    // The job can outlive this call, so it captures what it needs by value and keeps no reference
    // to `state`.
    return frame::run_on_blocking_pool(pool, registry::cmd::import_video::name,
        [settings = state.settings, default_dir = state.default_recordings_dir, library = state.library,
            bridge = state.flow.bridge, events = state.events, source = std::move(source),
            title = std::move(title)]() -> pellix_core::Result<std::optional<RecordingMeta>> {
            // Read once, when the import starts.
            const auto folder = PELLIX_TRY(frame::recordings_folder(*settings, default_dir));
            // A failed folder check or import leaves the job through PELLIX_TRY, so the event
            // below is reached only once the recording is in the library.
            auto meta = PELLIX_TRY(pellix_capture::import::import_video(bridge, *library, folder, source, title));
            events.publish(pellix_core::events::AppEvent(pellix_core::events::app_event::LibraryChanged{}));
            return meta;
        });
}

} // namespace

frame::Deferred<ImportAnswer> import_video(state::AppState& state, const frame::BlockingPool& pool,
    const dialogs::FileDialog& dialog, std::optional<std::string> path)
{
    // Any path that is present skips the dialog, even an empty string.
    if (path)
        return import_from(state, pool, std::filesystem::path(*path));
    // The state and the dialog live as long as the process; the pool is a handle.
    return frame::Deferred<ImportAnswer>([state = &state, pool, dialog = &dialog](frame::Deferred<ImportAnswer>::Settle settle) {
        // The callback may run after this lambda has returned, so it holds its own copies of the
        // state pointer, the pool and `settle`.
        dialog->choose(import_choice(), [state, pool, settle](std::optional<std::filesystem::path> picked) {
            if (!picked) {
                // A cancel is a success holding no record, not an error.
                settle(std::optional<RecordingMeta>{});
                return;
            }
            // The import's own Deferred passes its answer to the same `settle`, so the outer one
            // stays open until the import has ended, with its result or its error.
            import_from(*state, pool, std::move(*picked)).then(settle);
        });
    });
}

} // namespace pellix_desktop_lib::commands::library
