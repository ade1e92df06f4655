#include "pellix_capture/import/video_import.hpp"

#include <cstdint>
#include <limits>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include "pellix_capture/recorder/bundle_manifest.hpp"
#include "pellix_core/json/error.hpp"
#include "pellix_core/json/utf8.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_encoder/media/thumbnail.hpp"
#include "pellix_macos_bridge/analysis.hpp"
#include "pellix_macos_bridge/media.hpp"
#include "pellix_storage/library/white_space.hpp"
#include "pellix_storage/project/new_bundle.hpp"

namespace pellix_capture::import {
namespace {

namespace fs = std::filesystem;
using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::recording::BundlePath;
using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingKind;
using pellix_core::domain::recording::RecordingMeta;

constexpr std::string_view movie_name = "recording.mov";
constexpr std::string_view thumbnail_name = "thumbnail.jpg";

// Followed through links, as the module opens it; a relative path would be read from whatever
// the working folder is.
bool is_regular_source(const fs::path& source)
{
    struct stat status {};
    return source.is_absolute() && ::stat(source.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

struct AudioFlags {
    bool system_audio = false;
    bool microphone = false;
};

// A movie whose tracks cannot be read counts as silent.
AudioFlags audio_of(const pellix_macos_bridge::ffi::BridgeApi& bridge, const fs::path& movie)
{
    AudioFlags flags;
    auto tracks = pellix_macos_bridge::ffi::audio_tracks(bridge, movie);
    if (!tracks) {
        pellix_core::log::debug(log_target, "imported video's audio tracks unreadable", {{"err", tracks.error().display()}});
        return flags;
    }
    for (const auto& track : *tracks) {
        if (track.channels == 1)
            flags.microphone = true;
        else
            flags.system_audio = true;
    }
    return flags;
}

// The copy's length in milliseconds.
Result<std::uint32_t> copy_movie(const pellix_macos_bridge::ffi::BridgeApi& bridge, const fs::path& source, const fs::path& movie)
{
    const std::uint64_t copied = PELLIX_TRY(pellix_macos_bridge::ffi::import_movie(bridge, source, movie));
    if (copied > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(pellix_core::json::JsonError::invalid_value("integer `" + std::to_string(copied) + "`", "u32"));
    return static_cast<std::uint32_t>(copied);
}

// The copy holds the source's frames unchanged, so the library's picture is taken from the
// source while the copy is made, on a thread beside it, rather than decoded from the copy after:
// the import then takes little longer than the copy. The picture is done before this returns, so
// a failed copy can take the whole bundle away.
Result<std::uint32_t> copy_with_thumbnail(
    const pellix_macos_bridge::ffi::BridgeApi& bridge, const fs::path& source, const fs::path& bundle)
{
    Result<void> thumbnail;
    const auto picture = [&] { thumbnail = pellix_encoder::media::write_thumbnail(source, bundle / thumbnail_name); };
    Result<std::uint32_t> duration;
    {
        std::jthread beside;
        try {
            beside = std::jthread(picture);
        } catch (const std::system_error&) {
        }
        duration = copy_movie(bridge, source, bundle / movie_name);
        if (!beside.joinable() && duration)
            picture();
    }
    if (!duration) {
        std::error_code ignored;
        fs::remove_all(bundle, ignored);
        return duration;
    }
    if (!thumbnail)
        pellix_core::log::warn(log_target, "could not write thumbnail for imported video", {{"err", thumbnail.error().display()}});
    return duration;
}

// After the copy the bundle is kept, but no record lists it: the log is where it can be found.
CoreError kept_bundle(const fs::path& bundle, CoreError error)
{
    pellix_core::log::warn(log_target, "imported video left unlisted", {{"path", bundle.string()}, {"err", error.display()}});
    return error;
}

} // namespace

std::string import_title(const std::optional<std::string>& stem)
{
    if (!stem)
        return std::string(fallback_title);
    const std::string repaired = pellix_core::json::repair_utf8(*stem);
    const std::string_view trimmed = pellix_storage::library::trim_white_space(repaired);
    return trimmed.empty() ? std::string(fallback_title) : std::string(trimmed);
}

Result<RecordingMeta> import_video(const pellix_macos_bridge::ffi::BridgeApi& bridge, pellix_storage::library::Library& library,
    const fs::path& recordings_dir, const fs::path& source, const std::string& title)
{
    if (source.native().find('\0') != std::string::npos)
        return std::unexpected(CoreError::invalid_input("bad path"));
    if (!is_regular_source(source))
        return std::unexpected(CoreError::not_found(pellix_core::json::repair_utf8(source.native())));

    const auto bundle = PELLIX_TRY(pellix_storage::project::create_new_bundle(recordings_dir, title, RecordingId::generate));
    const std::uint32_t duration_ms = PELLIX_TRY(copy_with_thumbnail(bridge, source, bundle.path));
    const AudioFlags audio = audio_of(bridge, bundle.path / movie_name);

    const RecordingMeta meta{bundle.id, title, RecordingKind::Screen, pellix_core::time::UtcTime::now(), duration_ms,
        BundlePath(bundle.path)};
    pellix_core::domain::capture::RecordingRequest request;
    request.source = pellix_core::domain::recording::CaptureSource::None{};
    request.system_audio = audio.system_audio;
    request.microphone = audio.microphone;
    request.title = title;
    const recorder::TrackFlags tracks{.screen = true, .system_audio = audio.system_audio, .microphone = audio.microphone};
    if (auto written = recorder::write_project_file(bundle.path, meta, request, tracks, recorder::ManifestOrigin::Recorded);
        !written)
        return std::unexpected(kept_bundle(bundle.path, written.error()));
    if (auto inserted = library.insert(meta); !inserted)
        return std::unexpected(kept_bundle(bundle.path, inserted.error()));
    return meta;
}

} // namespace pellix_capture::import
