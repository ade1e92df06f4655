/*
 * Serves the data derived from a recording, its voice spans and face points, building each on
 * demand and keeping it in memory by recording id. Voice spans come from a levels file in the
 * bundle when that can be read, otherwise from a measurement that is then written there for later
 * runs. Builders say whether their result may be cached, so a failed measurement is tried again on
 * a later call.
 */
#include "pellix_render/service/render_service.hpp"

#include <optional>
#include <string>

#include "pellix_core/log/log.hpp"
#include "pellix_macos_bridge/analysis.hpp"
#include "pellix_render/service/mic_levels_file.hpp"
#include "pellix_storage/file/read_file.hpp"
#include "pellix_storage/file/replace_file.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_storage/project/bundle_files.hpp"

namespace pellix_render::service {
namespace {

using pellix_core::Result;
namespace project = pellix_storage::project;

constexpr std::string_view log_target = "pellix_render::service";

} // namespace

std::shared_ptr<RenderService> RenderService::create(
    std::shared_ptr<pellix_storage::library::Library> library, pellix_macos_bridge::ffi::BridgeApi api)
{
    return std::shared_ptr<RenderService>(new RenderService(std::move(library), api));
}

RenderService::RenderService(std::shared_ptr<pellix_storage::library::Library> library, pellix_macos_bridge::ffi::BridgeApi api)
    : m_library(std::move(library))
    , m_api(api)
{
}

// The builder runs inside this call, so capturing id by reference is sound as long as get_or_build
// does not keep it.
Result<std::shared_ptr<const RenderService::VoiceSpans>> RenderService::voice_levels(const RecordingId& id)
{
    return m_voice_cache.get_or_build(id, [this, &id] { return build_voice_spans(id); });
}

// Hands out a copy of the spans, not the raw levels, so the caller may change it without touching
// the cached one.
Result<RenderService::VoiceSpans> RenderService::mic_levels(const RecordingId& id)
{
    const std::shared_ptr<const VoiceSpans> spans = PELLIX_TRY(voice_levels(id));
    return *spans;
}

// The file holds levels and not spans, so a change to the threshold or hold time takes effect on
// recordings already measured.
Result<Built<RenderService::VoiceSpans>> RenderService::build_voice_spans(const RecordingId& id)
{
    const auto meta = PELLIX_TRY(m_library->get(id));
    const std::filesystem::path bundle = meta.bundle_path.to_path();
    const std::filesystem::path levels_file = bundle / project::microphone_levels_file;

    // A file cut short by a crash, or otherwise unreadable, is measured again rather than trusted.
    if (const auto text = pellix_storage::file::read_file(levels_file)) {
        if (const std::optional<std::vector<float>> stored = read_mic_levels_text(*text))
            return Built<VoiceSpans>{voice_spans(*stored)};
        pellix_core::log::info(log_target, "microphone levels file is unreadable; measuring again",
            {{"id", id.to_string()}});
    }

    const auto measured = pellix_macos_bridge::ffi::mic_levels(m_api, bundle / project::screen_movie_file);
    // Only a real measurement is kept: a passing failure must not make the recording silent for good.
    if (!measured) {
        pellix_core::log::warn(log_target, "could not measure microphone levels",
            {{"id", id.to_string()}, {"err", measured.error().display()}});
        // Empty spans let the caller carry on, while ThisCallOnly keeps them out of the cache. The
        // levels file is not written on this path either.
        return Built<VoiceSpans>{{}, Keep::ThisCallOnly};
    }
    {
        // Held for the write alone, so a slow measurement does not block other writers.
        const std::lock_guard lock(m_levels_file_mutex);
        const auto replaced = pellix_storage::file::replace_file(levels_file, mic_levels_text(*measured));
        // A failed write is only logged: the spans are still good, and the cost is another
        // measurement once the cache no longer has them.
        if (!replaced)
            pellix_core::log::warn(log_target, "could not write microphone levels",
                {{"id", id.to_string()}, {"err", replaced.error().error.display()}});
    }
    return Built<VoiceSpans>{voice_spans(*measured)};
}

// An error means the recording could not be looked up; an empty optional means it was found but
// has no points to give.
Result<std::optional<std::shared_ptr<const face::FacePoints>>> RenderService::face_points(const RecordingId& id)
{
    // A hit returns before the library is asked, so it costs no lookup.
    if (auto cached = m_face_cache.find(id))
        return cached;
    const auto meta = PELLIX_TRY(m_library->get(id));
    face::BundleFacePoints loaded = face::load_face_points(meta.bundle_path.to_path(), m_api, m_face_file_mutex, id.to_string());
    if (!loaded.points)
        return std::nullopt;
    auto points = std::make_shared<const face::FacePoints>(std::move(*loaded.points));
    // Points not marked for caching still go to this caller, but the next call loads them again.
    if (loaded.keep == Keep::Cache)
        m_face_cache.insert(id, points);
    return points;
}

} // namespace pellix_render::service
