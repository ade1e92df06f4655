// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <new>

#include "commands/editor/editing_commands.hpp"
#include "commands/editor/plan_text_writer.hpp"
#include "commands/editor/trusted_record.hpp"
#include "commands/registry/commands.hpp"

namespace pellix_desktop_lib::commands::editor {

using pellix_core::Result;

frame::Deferred<Answer<registry::Written<PreviewPlan>>> preview_plan(
    state::AppState& state, const frame::BlockingPool& pool, RecordingId id, EditorProject project)
{
    // The plan is answered from the pool thread that made it, so its JSON text (tens of
    // megabytes for a long recording) is written beside it, never on the main loop.
    return frame::run_on_blocking_pool(pool, registry::cmd::preview_plan::name,
        [library = state.library, renderer = state.renderer, id,
            project = std::move(project)]() -> Result<registry::Written<PreviewPlan>> {
            PELLIX_TRY(trusted_record(*library, id));
            // A plan grows with the recording: one the memory cannot hold fails this call, not
            // the process.
            try {
                PlanTextWriter writer;
                const PreviewPlan plan = PELLIX_TRY(renderer->frame_samples(id, project, writer.frames_made()));
                auto text = writer.finish(plan);
                if (!text)
                    return std::unexpected(
                        pellix_core::CoreError::platform("cannot write the preview plan: " + text.error().message()));
                return registry::Written<PreviewPlan>{std::move(*text)};
            } catch (const std::bad_alloc&) {
                return std::unexpected(pellix_core::CoreError::platform("not enough memory for the preview plan"));
            }
        });
}

} // namespace pellix_desktop_lib::commands::editor
