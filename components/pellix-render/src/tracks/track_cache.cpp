// The render service's track and keys caches.

#include "pellix_render/service/render_service.hpp"

#include "pellix_render/tracks/track_text.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_storage/project/bundle_files.hpp"

namespace pellix_render::service {

using pellix_core::Result;

// Looks in the cache first; on a miss it gets the bundle folder from the library, then reads and
// parses the file. An error from either step is returned before the insert, so a failure is not
// cached.
template <class Track, class Parse>
Result<std::shared_ptr<const Track>> RenderService::cached_track(
    RecordingCache<Track>& cache, const RecordingId& id, std::string_view name, Parse parse)
{
    if (auto cached = cache.find(id))
        return cached;
    const auto meta = PELLIX_TRY(m_library->get(id));
    const std::optional<std::string> text = PELLIX_TRY(tracks::read_track_file(meta.bundle_path.to_path() / name));
    // A missing file gives a null track that is not cached, so the next call looks for the file
    // again. A file that is there but empty is parsed and cached.
    if (!text)
        return std::shared_ptr<const Track>();
    auto track = std::make_shared<const Track>(parse(*text));
    cache.insert(id, track);
    return track;
}

Result<std::shared_ptr<const RenderService::CursorTrack>> RenderService::cursor_track(const RecordingId& id)
{
    return cached_track(m_track_cache, id, pellix_storage::project::cursor_track_file, &tracks::cursor_track_from_text);
}

Result<std::shared_ptr<const RenderService::KeysTrack>> RenderService::keys_track(const RecordingId& id)
{
    return cached_track(m_keys_cache, id, pellix_storage::project::keys_track_file, &tracks::keys_track_from_text);
}

} // namespace pellix_render::service
