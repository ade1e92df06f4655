// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/export_commands/export_commands.hpp"

#include <utility>

#include "commands/export_commands/exported_file.hpp"
#include "pellix_core/domain/editor_project.hpp"
#include "pellix_macos_bridge/media.hpp"

namespace pellix_desktop_lib::commands::export_commands {
namespace {

using pellix_core::config::AppSettings;
using pellix_core::domain::editor::ProjectDefaults;

std::expected<void, CommandError> answered(const pellix_core::Result<void>& outcome)
{
    if (!outcome)
        return std::unexpected(error::command_error_from_core(outcome.error()));
    return {};
}

// The export as the settings just saved describe it: the options remembered first, then the
// editor's start values and the Exports folder taken from what was saved.
pellix_core::Result<void> remember_and_queue(state::AppState& state, const RecordingId& id, const ExportSettings& settings)
{
    // A read-modify-write of the stored settings, so that a save made by another window since
    // this one last read them is kept; a refused save leaves them as they were.
    const AppSettings saved = PELLIX_TRY(state.settings->update([&settings](AppSettings& current) {
        current.export_settings = settings;
    }));
    const ProjectDefaults defaults = ProjectDefaults::from_settings(saved);
    const std::filesystem::path folder = PELLIX_TRY(exports_dir(state));
    return state.exporter.export_recording({
        .exports_dir = folder,
        .settings = settings,
        .defaults = defaults,
        .id = id,
    });
}

pellix_core::Result<void> reveal(state::AppState& state, const SystemOpener& opener, std::string path)
{
    const std::string file = PELLIX_TRY(ensure_exported_file(state, std::move(path)));
    return opener.reveal(file);
}

pellix_core::Result<void> open(state::AppState& state, const SystemOpener& opener, std::string path)
{
    const std::string file = PELLIX_TRY(ensure_exported_file(state, std::move(path)));
    return opener.open(file);
}

pellix_core::Result<void> copy(state::AppState& state, std::string path)
{
    const std::string file = PELLIX_TRY(ensure_exported_file(state, std::move(path)));
    return pellix_macos_bridge::ffi::copy_file(state.flow.bridge, file);
}

} // namespace

std::expected<void, CommandError> export_recording(state::AppState& state, RecordingId id, ExportSettings settings)
{
    return answered(remember_and_queue(state, id, settings));
}

void cancel_export(state::AppState& state) { state.exporter.cancel(); }

std::optional<RecordingId> exporting_recording(state::AppState& state) { return state.exporter.current(); }

std::expected<void, CommandError> reveal_export(state::AppState& state, const SystemOpener& opener, std::string path)
{
    return answered(reveal(state, opener, std::move(path)));
}

std::expected<void, CommandError> open_export(state::AppState& state, const SystemOpener& opener, std::string path)
{
    return answered(open(state, opener, std::move(path)));
}

std::expected<void, CommandError> copy_export(state::AppState& state, std::string path)
{
    return answered(copy(state, std::move(path)));
}

} // namespace pellix_desktop_lib::commands::export_commands
