/*
 * Prints two things the editor derives from a recording: the state it opens with, and the zoom
 * regions suggested by the recorded clicks. Both commands validate their arguments, then go
 * through open_recording, which parses the id, opens the library and builds a render service on
 * it. The results are JSON texts made by the editor domain's serializers.
 */
#include "editor_command.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/recording.hpp"
#include "pellix_render/service/render_service.hpp"
#include "pellix_render/zoom/clicks.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_storage/settings/settings_store.hpp"

namespace pellix_analyze {
namespace {

using pellix_core::Result;
using pellix_render::service::RenderService;
namespace editor = pellix_core::domain::editor;

constexpr double default_scale = 2;

// The service and the caller share one library. auto_zoom_text needs both, the service for the
// cursor track and the library for the duration, so the shared pointer is kept beside the service.
struct Opened {
    pellix_core::domain::recording::RecordingId id;
    std::shared_ptr<pellix_storage::library::Library> library;
    std::shared_ptr<RenderService> service;
};

Result<Opened> open_recording(const std::string& id_text, const std::filesystem::path& data_dir)
{
    const auto id = PELLIX_TRY(pellix_core::domain::recording::RecordingId::parse(id_text));
    auto opened = PELLIX_TRY(pellix_storage::library::Library::open(data_dir));
    auto library = std::make_shared<pellix_storage::library::Library>(std::move(opened));
    // Passed by copy, because the return below still has to move the same pointer into Opened.
    auto service = RenderService::create(library, pellix_macos_bridge::ffi::BridgeApi::linked());
    return Opened{id, std::move(library), std::move(service)};
}

Result<std::string> editor_state_text(const std::string& id_text, const std::filesystem::path& data_dir)
{
    const Opened opened = PELLIX_TRY(open_recording(id_text, data_dir));
    // Read from the same data folder as the library, so the project defaults belong to the
    // recording's own settings.
    const auto settings = pellix_storage::settings::SettingsStore::load(data_dir).get();
    const auto state = PELLIX_TRY(opened.service->editor_state(opened.id, editor::ProjectDefaults::from_settings(settings)));
    return state.serialize();
}

Result<std::string> auto_zoom_text(const std::string& id_text, double scale, const std::filesystem::path& data_dir)
{
    const Opened opened = PELLIX_TRY(open_recording(id_text, data_dir));
    const auto track = PELLIX_TRY(opened.service->cursor_track(opened.id));
    // There are two layers here: PELLIX_TRY has returned any failure to load the track, and an
    // empty value means the recording has none.
    if (!track)
        return std::unexpected(pellix_core::CoreError::invalid_input("this recording has no cursor data"));
    const auto meta = PELLIX_TRY(opened.library->get(opened.id));
    const auto clicks = pellix_render::zoom::cursor_clicks(*track);
    // Clamping keeps odd requests usable instead of refusing them: 8 becomes 5 and 0.5 becomes 1.
    // A NaN would pass through clamp unchanged, which is why number_argument has to refuse it.
    return editor::serialize_zoom_regions(
        pellix_render::zoom::zoom_regions_from_clicks(clicks, meta.duration_ms, std::clamp(scale, 1.0, 5.0)));
}

// A finite number in the C locale's form, whatever the process locale.
std::optional<double> number_argument(const std::string& text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "1.5x" parses as 1.5 but stops before the end of the text, and from_chars also reads "inf"
    // and "nan", so both the end and isfinite are tested.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

CommandOutcome editor_state_command(std::span<const std::string> arguments)
{
    if (arguments.size() != 3 || arguments[1] != "--data")
        return std::unexpected("editor-state takes a recording id and --data <data folder>");
    return editor_state_text(arguments[0], arguments[2]);
}

CommandOutcome auto_zoom_command(std::span<const std::string> arguments)
{
    // "--data" has to be the second to last argument: index 1 of three, or index 2 of four with a
    // scale. The size test must stay first, since size() - 2 would wrap around for fewer than two
    // arguments.
    if ((arguments.size() != 3 && arguments.size() != 4) || arguments[arguments.size() - 2] != "--data")
        return std::unexpected("auto-zoom takes a recording id, optionally a scale, and --data <data folder>");
    double scale = default_scale;
    if (arguments.size() == 4) {
        const auto given = number_argument(arguments[1]);
        if (!given)
            return std::unexpected("the zoom scale must be a number");
        scale = *given;
    }
    return auto_zoom_text(arguments[0], scale, arguments.back());
}

} // namespace pellix_analyze
