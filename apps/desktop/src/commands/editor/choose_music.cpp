// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/editor/media_commands.hpp"
#include "commands/editor/music_file.hpp"
#include "commands/frame/file_names.hpp"
#include "commands/frame/trusted_bundle.hpp"
#include "commands/registry/commands.hpp"
#include "pellix_core/json/utf8.hpp"

namespace pellix_desktop_lib::commands::editor {
namespace {

namespace fs = std::filesystem;
using pellix_core::domain::editor::Music;

constexpr std::string_view unnamed_music = "Music";

dialogs::FileChoice music_choice()
{
    return {std::string(music_dialog_title), {{"Audio", {"mp3", "m4a", "aac", "wav", "aif", "aiff", "caf"}}}};
}

// The two fields come from different files: the path is that of the bundle's copy, so the music in
// use does not depend on the picked file staying in place, while the name is taken from what the
// user picked. "Intro Theme.MP3" gives a path ending in "music.mp3" and the name "Intro Theme".
Music chosen_music(const fs::path& picked, const fs::path& copy)
{
    Music music;
    music.path = pellix_core::json::repair_utf8(copy.native());
    const std::optional<std::string> stem = frame::file_stem(picked);
    // A missing or empty stem falls back to "Music" rather than an empty name.
    music.name = stem && !stem->empty() ? pellix_core::json::repair_utf8(*stem) : std::string(unnamed_music);
    return music;
}

frame::Deferred<MusicAnswer> copy_into_bundle(state::AppState& state, const frame::BlockingPool& pool, RecordingId id, fs::path picked)
{
    return frame::run_on_blocking_pool(pool, registry::cmd::choose_music::name,
        [library = state.library, id, picked = std::move(picked)]() -> pellix_core::Result<std::optional<Music>> {
            const auto record = PELLIX_TRY(library->get(id));
            // A failure at any step ends the job, so a refused bundle stops it before the copy,
            // and music is answered only once its file is in place.
            const fs::path bundle = PELLIX_TRY(frame::trusted_bundle(record));
            const fs::path copy = bundle / music_file_name(picked);
            PELLIX_TRY(copy_music(picked, copy));
            return chosen_music(picked, copy);
        });
}

} // namespace

frame::Deferred<MusicAnswer> choose_music(
    state::AppState& state, const frame::BlockingPool& pool, const dialogs::FileDialog& dialog, RecordingId id)
{
    // The state and the dialog live as long as the process; the pool is a handle.
    return frame::Deferred<MusicAnswer>([state = &state, pool, dialog = &dialog, id](frame::Deferred<MusicAnswer>::Settle settle) {
        // The dialog holds no thread while open, so the callback carries its own captures instead
        // of references to this call's parameters.
        dialog->choose(music_choice(), [state, pool, id, settle](std::optional<fs::path> picked) {
            if (!picked) {
                settle(std::optional<Music>{});
                return;
            }
            // The job's outcome, music or error, settles the deferred already handed to the
            // caller.
            copy_into_bundle(*state, pool, id, std::move(*picked)).then(settle);
        });
    });
}

} // namespace pellix_desktop_lib::commands::editor
