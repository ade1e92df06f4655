// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/editor/editing_commands.hpp"
#include "commands/editor/trusted_record.hpp"
#include "commands/registry/commands.hpp"
#include "pellix_render/editor/normalize_project.hpp"
#include "pellix_storage/project/editor_document.hpp"

namespace pellix_desktop_lib::commands::editor {

using pellix_core::Result;
using pellix_core::domain::editor::ProjectDefaults;

frame::Deferred<Answer<EditorState>> load_editor(state::AppState& state, const frame::BlockingPool& pool, RecordingId id)
{
    return frame::run_on_blocking_pool(pool, registry::cmd::load_editor::name,
        [settings = state.settings, library = state.library, renderer = state.renderer, id]() -> Result<EditorState> {
            // Called only for its failure: the record itself is not needed here, but a refused
            // bundle must end the job before the renderer reads the document.
            PELLIX_TRY(trusted_record(*library, id));
            const ProjectDefaults defaults = ProjectDefaults::from_settings(settings->get());
            return renderer->editor_state(id, defaults);
        });
}

Answer<EditorProject> save_editor(state::AppState& state, RecordingId id, EditorProject project)
{
    // The lambda is called on the spot; it gives PELLIX_TRY a Result to return early from, which
    // answered() then turns into the command's answer.
    return answered([&]() -> Result<EditorProject> {
        const TrustedRecord record = PELLIX_TRY(trusted_record(*state.library, id));
        // The duration comes from the stored record, not from the caller, and normalising precedes
        // the write so that the file and the answer hold the same project.
        EditorProject normalised = pellix_render::editor::normalize_project(std::move(project), record.meta.duration_ms);
        PELLIX_TRY(pellix_storage::project::save_editor_document(record.bundle, normalised));
        return normalised;
    }());
}

} // namespace pellix_desktop_lib::commands::editor
