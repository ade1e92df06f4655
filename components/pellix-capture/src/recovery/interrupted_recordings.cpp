#include "pellix_capture/recovery/interrupted_recordings.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "pellix_capture/recorder/bundle_manifest.hpp"
#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_encoder/media/probe.hpp"
#include "pellix_encoder/media/thumbnail.hpp"
#include "pellix_encoder/writer/torn_fragment.hpp"
#include "pellix_storage/file/read_file.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_storage/project/bundle_files.hpp"

namespace pellix_capture::recovery {

// What recovery reads of a saved bundle's "project.json": the record it was saved with.
struct SavedProject {
    pellix_core::domain::recording::RecordingMeta recording;
};

} // namespace pellix_capture::recovery

namespace pellix_core::json {

template <>
struct Schema<pellix_capture::recovery::SavedProject> {
    using SavedProject = pellix_capture::recovery::SavedProject;
    static constexpr TypeInfo info{"SavedProject", "pellix_capture::recovery"};
    static constexpr auto fields = std::tuple{
        required("recording", &SavedProject::recording),
    };
};

} // namespace pellix_core::json

namespace pellix_capture::recovery {
namespace {

using pellix_core::CoreError;
using pellix_core::ErrorKind;
using pellix_core::Result;
using pellix_core::domain::recording::BundlePath;
using pellix_core::domain::recording::RecordingMeta;
using pellix_storage::library::Library;
namespace bundle_files = pellix_storage::project;
namespace fs = std::filesystem;

// Shorter movies are what a start that failed at once leaves; they are not worth a library row.
constexpr std::uint32_t shortest_usable_ms = 500;
// A marker or manifest is a few hundred bytes; anything far larger is not ours.
constexpr std::uintmax_t largest_small_file = 1024 * 1024;

void log_failure(const CoreError& error, const fs::path& bundle)
{
    pellix_core::log::warn(
        log_target, "could not recover recording", {{"err", error.display()}, {"path", bundle.string()}});
}

bool file_exists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// Decision of the scan, before anything is opened: one metadata lookup per entry.
bool is_bundle_candidate(const fs::directory_entry& entry)
{
    std::error_code error;
    if (!entry.is_directory(error) || entry.is_symlink(error))
        return false;
    return entry.path().extension() == fs::path(".").concat(bundle_files::bundle_extension).native();
}

bool has_marker(const fs::path& bundle)
{
    std::error_code error;
    (void)fs::status(bundle / bundle_files::in_progress_marker_file, error);
    return !error;
}

// The file's size is checked first, so a hostile or broken file is never read whole.
Result<void> check_small_file(const fs::path& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error)
        return std::unexpected(CoreError(pellix_core::IoError(error)));
    if (size > largest_small_file)
        return std::unexpected(CoreError(pellix_core::IoError(std::make_error_code(std::errc::file_too_large),
            fs::path(path).filename().string() + " is larger than 1 MiB")));
    return {};
}

Result<recorder::Marker> read_small_marker(const fs::path& bundle)
{
    PELLIX_TRY(check_small_file(bundle / bundle_files::in_progress_marker_file));
    return recorder::read_marker(bundle);
}

Result<RecordingMeta> read_saved_record(const fs::path& bundle)
{
    const fs::path path = bundle / bundle_files::project_file;
    PELLIX_TRY(check_small_file(path));
    auto text = pellix_storage::file::read_file(path);
    if (!text)
        return std::unexpected(CoreError(std::move(text).error()));
    auto project = pellix_core::json::from_text<SavedProject>(*text);
    if (!project)
        return std::unexpected(CoreError(std::move(project).error()));
    return std::move(project->recording);
}

Result<void> remove_marker(const fs::path& bundle)
{
    std::error_code error;
    fs::remove(bundle / bundle_files::in_progress_marker_file, error);
    if (error)
        return std::unexpected(CoreError(pellix_core::IoError(error)));
    return {};
}

// Whether the library knows the recording; its own failure otherwise.
Result<bool> in_library(const Library& library, const RecordingMeta& meta)
{
    auto row = library.get(meta.id);
    if (row)
        return true;
    if (row.error().kind() == ErrorKind::NotFound)
        return false;
    return std::unexpected(std::move(row).error());
}

void announce(const RecordingMeta& meta, std::vector<std::string>& titles)
{
    pellix_core::log::info(log_target, "recovered interrupted recording",
        {{"title", meta.title}, {"ms", std::to_string(meta.duration_ms)}});
    titles.push_back(meta.title);
}

// A bundle with a manifest was saved up to its manifest at least. When its row is missing (the
// save or an earlier recovery stopped before the insert), the row is made from the manifest at
// the bundle's present place before the marker goes.
Result<std::optional<RecordingMeta>> settle_saved_bundle(const fs::path& bundle, Library& library)
{
    RecordingMeta saved = PELLIX_TRY(read_saved_record(bundle));
    const bool known = PELLIX_TRY(in_library(library, saved));
    std::optional<RecordingMeta> inserted;
    if (!known) {
        saved.bundle_path = BundlePath(bundle);
        PELLIX_TRY(library.insert(saved));
        inserted = std::move(saved);
    }
    PELLIX_TRY(remove_marker(bundle));
    return inserted;
}

recorder::TrackFlags recovered_tracks(
    const fs::path& bundle, const pellix_encoder::media::MediaInfo& screen, const recorder::Marker& marker)
{
    return {
        .screen = screen.has_video,
        .system_audio = marker.request.system_audio,
        .microphone = marker.request.microphone,
        .cursor = file_exists(bundle / bundle_files::cursor_track_file),
        .webcam = pellix_encoder::media::probe_media(bundle / bundle_files::camera_movie_file).has_value(),
        .keys = file_exists(bundle / bundle_files::keys_track_file),
    };
}

void set_aside(const fs::path& bundle)
{
    pellix_core::log::info(log_target, "interrupted recording had no usable media", {{"path", bundle.string()}});
    if (auto renamed = recorder::set_marker_aside(bundle); !renamed)
        log_failure(renamed.error(), bundle);
}

// A movie whose end cannot be made whole is still probed as it is: its length then says
// whether it is worth keeping.
void cut_torn_end(const fs::path& bundle, std::string_view movie)
{
    if (!file_exists(bundle / movie))
        return;
    auto cut = pellix_encoder::writer::cut_torn_fragment(bundle / movie);
    if (!cut)
        pellix_core::log::warn(log_target, "could not cut the torn end of a movie",
            {{"err", cut.error().display()}, {"path", bundle.string()}, {"movie", std::string(movie)}});
    else if (*cut > 0)
        pellix_core::log::info(log_target, "cut the torn end of a movie",
            {{"bytes", std::to_string(*cut)}, {"path", bundle.string()}, {"movie", std::string(movie)}});
}

void recover_bundle(const fs::path& bundle, Library& library, std::vector<std::string>& titles)
{
    if (file_exists(bundle / bundle_files::project_file)) {
        auto settled = settle_saved_bundle(bundle, library);
        if (!settled)
            return log_failure(settled.error(), bundle);
        if (*settled)
            announce(**settled, titles);
        return;
    }
    auto marker = read_small_marker(bundle);
    if (!marker)
        return log_failure(marker.error(), bundle);
    const fs::path movie = bundle / bundle_files::screen_movie_file;
    cut_torn_end(bundle, bundle_files::screen_movie_file);
    cut_torn_end(bundle, bundle_files::camera_movie_file);
    const auto screen = pellix_encoder::media::probe_media(movie);
    if (!screen || screen->duration_ms < shortest_usable_ms)
        return set_aside(bundle);

    RecordingMeta recovered = marker->recording;
    recovered.duration_ms = screen->duration_ms;
    recovered.bundle_path = BundlePath(bundle);
    if (screen->has_video) {
        if (auto thumbnail = pellix_encoder::media::write_thumbnail(movie, bundle / bundle_files::thumbnail_file);
            !thumbnail)
            pellix_core::log::warn(
                log_target, "could not write thumbnail for recovered recording", {{"err", thumbnail.error().display()}});
    }
    const recorder::TrackFlags tracks = recovered_tracks(bundle, *screen, *marker);
    if (auto written = recorder::write_project_file(
            bundle, recovered, marker->request, tracks, recorder::ManifestOrigin::Recovered);
        !written)
        return log_failure(written.error(), bundle);
    // A failed insert leaves the manifest without a row; the next start completes it (above).
    if (auto inserted = library.insert(recovered); !inserted)
        return log_failure(inserted.error(), bundle);
    if (auto removed = remove_marker(bundle); !removed)
        return log_failure(removed.error(), bundle);
    announce(recovered, titles);
}

} // namespace

std::vector<std::string> recover_interrupted_recordings(const fs::path& recordings_dir, Library& library)
{
    std::vector<std::string> titles;
    std::error_code error;
    fs::directory_iterator entries(recordings_dir, error);
    if (error)
        return titles;
    // Incremented by hand: the range form throws when the listing breaks off part-way.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        if (!is_bundle_candidate(*entries))
            continue;
        const fs::path bundle = recordings_dir / entries->path().filename();
        if (has_marker(bundle))
            recover_bundle(bundle, library, titles);
    }
    return titles;
}

} // namespace pellix_capture::recovery
