#include "pipeline/sample_time.hpp"

#include <limits>

#include "pellix_core/time/host_clock.hpp"

namespace pellix_capture::pipeline {

std::optional<std::int64_t> sample_time_ns(const pellix_sample& sample)
{
    if (!sample.valid || !sample.data_ready)
        return std::nullopt;
    std::optional<std::int64_t> time = pellix_core::time::media_time_ns(sample.pts);
    // The conversion saturates a time outside 64 bits. No host clock reads either limit, and
    // taking one would put the session start about 292 years away from every other sample.
    if (time &&
        (*time == std::numeric_limits<std::int64_t>::max() || *time == std::numeric_limits<std::int64_t>::min()))
        return std::nullopt;
    return time;
}

} // namespace pellix_capture::pipeline
