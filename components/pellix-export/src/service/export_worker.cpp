#include "service/export_worker.hpp"

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "pellix_core/domain/transcript.hpp"
#include "pellix_core/json/utf8.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_export/captions/caption_files.hpp"
#include "pellix_export/job/build_export_job.hpp"
#include "pellix_export/job/job_text.hpp"
#include "pellix_macos_bridge/export.hpp"
#include "pellix_macos_bridge/media.hpp"
#include "pellix_render/service/render_service.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "pellix_storage/project/bundle_files.hpp"
#include "pellix_transcribe/captions/caption_files.hpp"
#include "service/export_output.hpp"

namespace pellix_export::service {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::editor::EditorProject;
using pellix_core::domain::editor::EditorState;
using pellix_core::domain::transcript::CaptionCue;
namespace app_event = pellix_core::events::app_event;
namespace project_files = pellix_storage::project;

// What a step throws becomes its failure, so that one broken export never ends the worker. Only
// standard exceptions are caught: a thread being ended unwinds as another kind, which must go on.
template <class Step>
auto contained(Step&& step) -> decltype(step())
{
    try {
        return step();
    } catch (const std::exception& error) {
        return std::unexpected(CoreError::platform(error.what()));
    }
}

// The whole percent below the fraction; none for a fraction that is not a number.
std::optional<std::int32_t> whole_percent(double fraction)
{
    const double percent = std::trunc(fraction * 100);
    if (std::isnan(percent))
        return std::nullopt;
    if (percent >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (percent <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(percent);
}

// The job names files by UTF-8 text; a path that is not UTF-8 would reach the module as another
// file, so it is refused instead.
Result<void> require_utf8(const std::filesystem::path& path)
{
    if (!pellix_core::json::is_valid_utf8(path.native()))
        return std::unexpected(CoreError::invalid_input("bad path"));
    return {};
}

std::optional<std::filesystem::path> camera_movie(const std::filesystem::path& bundle, const EditorState& state)
{
    const auto& camera = state.project.style.camera;
    if (!state.has_webcam || !camera.visible)
        return std::nullopt;
    const bool cutout = state.has_camera_cutout && camera.remove_background;
    return bundle / (cutout ? project_files::camera_cutout_movie_file : project_files::camera_movie_file);
}

// The cues of the caption track drawn into the picture.
Result<std::vector<CaptionCue>> burned_in_cues(const std::filesystem::path& bundle, const std::string& language)
{
    const std::filesystem::path path = PELLIX_TRY(project_files::caption_path(bundle, language, "json"));
    auto track = pellix_transcribe::captions::read_caption_track(path);
    // Unreadable is as good as missing: either way there is nothing to draw until it is transcribed.
    if ((track && !*track) || (!track && track.error().kind() == pellix_core::ErrorKind::Io))
        return std::unexpected(CoreError::not_found(fmt::format("{} captions; transcribe the recording first", language)));
    if (!track)
        return std::unexpected(std::move(track).error());
    return std::move((*track)->cues);
}

bool ducked_music(const EditorProject& project)
{
    return project.audio.music.has_value() && project.audio.music->duck;
}

// Counts one export's progress reports into at most one event per whole percent.
class ProgressCount {
public:
    // Whether `fraction` reached a whole percent beyond the last one reported.
    bool advance(double fraction)
    {
        const std::optional<std::int32_t> percent = whole_percent(fraction);
        const std::lock_guard lock(m_mutex);
        if (!percent || *percent <= m_last)
            return false;
        m_last = *percent;
        return true;
    }

private:
    // The "progress lock"; held inside one report only.
    std::mutex m_mutex;
    std::int32_t m_last = -1;
};

} // namespace

ExportWorker::ExportWorker(std::shared_ptr<pellix_storage::library::Library> library,
    std::shared_ptr<pellix_render::service::RenderService> renderer, EventPublisher publish,
    pellix_macos_bridge::ffi::BridgeApi api)
    : m_library(std::move(library))
    , m_renderer(std::move(renderer))
    , m_publish(std::move(publish))
    , m_api(api)
{
}

std::optional<RecordingId> ExportWorker::current() const
{
    const std::lock_guard lock(m_busy_mutex);
    return m_current;
}

void ExportWorker::set_current(std::optional<RecordingId> id)
{
    const std::lock_guard lock(m_busy_mutex);
    m_current = std::move(id);
}

void ExportWorker::publish(pellix_core::events::AppEvent event) const
{
    m_publish(std::move(event));
}

void ExportWorker::run(const ExportRequest& request)
{
    set_current(request.id);
    // A cancel given while nothing ran is not meant for this export.
    m_cancel.store(false, std::memory_order_relaxed);
    publish(app_event::ExportProgress{request.id, 0.0F});
    const Result<std::string> exported = contained([&] { return run_export_job(request); });
    if (exported) {
        publish(app_event::ExportFinished{request.id, *exported});
    } else {
        const std::string message = exported.error().display();
        pellix_core::log::warn(log_target, "export failed", {{"id", request.id.to_string()}, {"err", message}});
        publish(app_event::ExportFailed{request.id, message});
    }
    set_current(std::nullopt);
}

Result<std::string> ExportWorker::run_export_job(const ExportRequest& request)
{
    const auto meta = PELLIX_TRY(m_library->get(request.id));
    const EditorState state = PELLIX_TRY(m_renderer->editor_state(request.id, request.defaults));
    const EditorProject& project = state.project;
    const auto samples = PELLIX_TRY(m_renderer->frame_samples(request.id, project));

    const std::filesystem::path bundle = meta.bundle_path.to_path();
    const std::filesystem::path media = bundle / project_files::screen_movie_file;
    const std::optional<std::filesystem::path> camera = camera_movie(bundle, state);
    const auto size = PELLIX_TRY(pellix_macos_bridge::ffi::video_size(m_api, media));

    PELLIX_TRY(require_utf8(media));
    PELLIX_TRY(require_utf8(request.exports_dir));
    if (camera)
        PELLIX_TRY(require_utf8(*camera));
    if (project.audio.music)
        PELLIX_TRY(require_utf8(project.audio.music->path));

    std::error_code folder_failure;
    std::filesystem::create_directories(request.exports_dir, folder_failure);
    if (folder_failure)
        return std::unexpected(CoreError(pellix_core::IoError(folder_failure,
            fmt::format("{}: {}", request.exports_dir.native(), folder_failure.message()))));

    // Read before the name is taken, so a recording without the captions leaves the folder as it was.
    std::optional<std::vector<CaptionCue>> cues;
    if (request.settings.burn_in_captions)
        cues = PELLIX_TRY(burned_in_cues(bundle, *request.settings.burn_in_captions));

    ReservedOutput output = PELLIX_TRY(ReservedOutput::create(request.exports_dir, meta.title, request.settings.format));
    PELLIX_TRY(require_utf8(output.path()));

    const std::vector<std::uint32_t> clicks = PELLIX_TRY(m_renderer->click_times(request.id));
    std::vector<pellix_render::service::VoiceSpan> speech;
    if (ducked_music(project))
        speech = PELLIX_TRY(m_renderer->mic_levels(request.id));

    job::JobInputs inputs{
        .media_path = media.native(),
        .camera_path = camera ? std::optional<std::string>(camera->native()) : std::nullopt,
        .output_path = output.path().native(),
        .settings = request.settings,
        .source_width = size.width,
        .source_height = size.height,
        .project = &project,
        .samples = &samples,
        .track_kinds = state.audio_tracks,
        .clicks = clicks,
        .speech_spans = speech,
        .caption_cues = std::nullopt,
    };
    if (cues)
        inputs.caption_cues = std::span<const CaptionCue>(*cues);
    const std::string job_text = PELLIX_TRY(job::export_job_text(PELLIX_TRY(job::build_export_job(inputs))));

    ProgressCount progress;
    const auto reply = PELLIX_TRY(pellix_macos_bridge::ffi::run_export(m_api, job_text, [&](double fraction) {
        if (progress.advance(fraction))
            publish(app_event::ExportProgress{request.id, static_cast<float>(fraction)});
        return !m_cancel.load(std::memory_order_relaxed);
    }));
    output.keep();

    for (const std::string& warning : reply.warnings)
        pellix_core::log::warn(log_target, "export warning", {{"warning", warning}});
    if (request.settings.caption_files)
        captions::write_caption_files(bundle, project.segments, output.path());
    return reply.path;
}

} // namespace pellix_export::service
