/*
 * Computes the preview motion of a recording and prints either the whole plan or the motion at one
 * time. Both commands go through plan_of, which opens the library, chooses the editor document and
 * asks the render service for the frames. The plan is streamed to standard output, while a sample
 * is returned as text for the caller to print.
 */
#include "motion_command.hpp"

#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/editor_view_json.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_render/motion/sample_at.hpp"
#include "pellix_render/service/render_service.hpp"
#include "pellix_storage/file/read_file.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_storage/settings/settings_store.hpp"

namespace pellix_analyze {
namespace {

using pellix_core::Result;
using pellix_render::service::RenderService;
namespace editor = pellix_core::domain::editor;

// With a document, the project comes from that file, and a failed read or parse ends the call with
// its error. Without one, it is the project editor_state gives for the recording with the data
// folder's settings as defaults.
Result<editor::PreviewPlan> plan_of(const std::string& id_text, const std::optional<std::filesystem::path>& document,
    const std::filesystem::path& data_dir)
{
    const auto id = PELLIX_TRY(pellix_core::domain::recording::RecordingId::parse(id_text));
    auto opened = PELLIX_TRY(pellix_storage::library::Library::open(data_dir));
    auto library = std::make_shared<pellix_storage::library::Library>(std::move(opened));
    const auto service = RenderService::create(library, pellix_macos_bridge::ffi::BridgeApi::linked());
    // Both branches below overwrite this default project, so it does not reach frame_samples as it
    // stands.
    editor::EditorProject project;
    if (document) {
        const std::string text = PELLIX_TRY(pellix_storage::file::read_file(*document));
        project = PELLIX_TRY(editor::EditorProject::deserialize(text));
    } else {
        const auto settings = pellix_storage::settings::SettingsStore::load(data_dir).get();
        project = PELLIX_TRY(service->editor_state(id, editor::ProjectDefaults::from_settings(settings))).project;
    }
    return service->frame_samples(id, project);
}

Result<std::string> sample_text(const std::string& id_text, double t, const std::filesystem::path& data_dir)
{
    // The whole plan is built even for one sample, since sample_at blends between its frames.
    // Passing nullopt selects the editor's own document.
    const auto plan = PELLIX_TRY(plan_of(id_text, std::nullopt, data_dir));
    std::string text = PELLIX_TRY(pellix_core::json::to_text(pellix_render::motion::sample_at(plan, t)));
    return text;
}

// Streamed straight to standard output, where the line feed after it follows: the plan of a long
// recording is tens of megabytes of text. Nothing is printed when no plan was made.
Result<std::string> plan_text(const std::string& id_text, const std::optional<std::filesystem::path>& document,
    const std::filesystem::path& data_dir)
{
    const auto plan = PELLIX_TRY(plan_of(id_text, document, data_dir));
    pellix_core::json::FileOutput output(stdout);
    PELLIX_TRY(plan.serialize_to(output));
    // The JSON is already on standard output, so the text returned is empty; returning it here as
    // well would print it twice.
    return std::string();
}

} // namespace

CommandOutcome plan_command(std::span<const std::string> arguments)
{
    if ((arguments.size() != 3 && arguments.size() != 4) || arguments[arguments.size() - 2] != "--data")
        return std::unexpected("plan takes a recording id, optionally an editor document, and --data <data folder>");
    // Stays empty when no file is named, which plan_of takes as the request for the editor's own
    // document.
    std::optional<std::filesystem::path> document;
    if (arguments.size() == 4)
        document = arguments[1];
    return plan_text(arguments[0], document, arguments.back());
}

CommandOutcome sample_command(std::span<const std::string> arguments)
{
    if (arguments.size() != 4 || arguments[2] != "--data")
        return std::unexpected("sample takes a recording id, a time in ms and --data <data folder>");
    const std::string& ms = arguments[1];
    double t = 0;
    // Parses a fraction whatever the process locale, so "49.5" is accepted with a point. "ten"
    // fails at once, and "50ms" fails because parsing stops before the end of the text.
    const auto [end, error] = std::from_chars(ms.data(), ms.data() + ms.size(), t);
    if (error != std::errc() || end != ms.data() + ms.size())
        return std::unexpected("the time must be a number of milliseconds");
    return sample_text(arguments[0], t, arguments[3]);
}

} // namespace pellix_analyze
