/*
 * Implements the recorder's clock, catalog and thumbnail services by forwarding each call to the
 * core, storage and encoder libraries. Results go back to the caller as the library gave them,
 * with no caching or retry in between.
 */
#include "pellix_capture/recorder/recorder_services.hpp"

#include <utility>

#include "pellix_core/time/host_clock.hpp"
#include "pellix_encoder/media/thumbnail.hpp"
#include "pellix_storage/library/library.hpp"

namespace pellix_capture::recorder {

RecorderClock::~RecorderClock() = default;
RecordingCatalog::~RecordingCatalog() = default;
ThumbnailMaker::~ThumbnailMaker() = default;

std::int64_t SystemClock::host_ns()
{
    return pellix_core::time::host_time_ns();
}

std::chrono::steady_clock::time_point SystemClock::monotonic_now()
{
    return std::chrono::steady_clock::now();
}

pellix_core::time::UtcTime SystemClock::utc_now()
{
    return pellix_core::time::UtcTime::now();
}

// The catalog shares ownership, so the library lives at least as long as it does; insert()
// dereferences the pointer unchecked, so it must not be null.
LibraryCatalog::LibraryCatalog(std::shared_ptr<pellix_storage::library::Library> library)
    : m_library(std::move(library))
{
}

pellix_core::Result<void> LibraryCatalog::insert(const pellix_core::domain::recording::RecordingMeta& meta)
{
    return m_library->insert(meta);
}

pellix_core::Result<void> MovieThumbnails::write(const std::filesystem::path& movie, const std::filesystem::path& output)
{
    return pellix_encoder::media::write_thumbnail(movie, output);
}

} // namespace pellix_capture::recorder
