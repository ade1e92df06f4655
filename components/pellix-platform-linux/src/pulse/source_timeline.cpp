/*
 * Builds an audio timeline whose rule for the first chunk depends on whether the source is a
 * monitor; if that lookup fails, its error is returned instead.
 */
#include "pellix_platform/pulse/source_timeline.hpp"

#include "pellix_platform/pulse/server_info.hpp"

namespace pellix_platform::pulse {

pellix_core::Result<AudioTimeline> timeline_for_source(
    Connection& connection, std::string_view source, int rate, std::chrono::steady_clock::time_point deadline)
{
    const bool monitor = PELLIX_TRY(source_is_monitor(connection, source, deadline));
    return AudioTimeline(rate, monitor ? AudioTimeline::FirstChunk::AsRead : AudioTimeline::FirstChunk::AsEstimated);
}

} // namespace pellix_platform::pulse
