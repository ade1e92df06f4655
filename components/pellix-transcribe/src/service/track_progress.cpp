#include "service/track_progress.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace pellix_transcribe::service {
namespace {

// Truncated towards zero, saturating at the ends of the 32-bit range.
std::int32_t whole_percent(double share)
{
    const double percent = std::trunc(share * 100);
    if (percent <= std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (percent >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(percent);
}

} // namespace

TrackProgress::TrackProgress(double base, double weight, Publish publish)
    : m_base(base)
    , m_weight(weight)
    , m_publish(std::move(publish))
{
}

void TrackProgress::report(double fraction)
{
    const double share = m_base + fraction * m_weight;
    if (std::isnan(share))
        return;
    const std::int32_t percent = whole_percent(share);
    // Publishing under the lock keeps two reports arriving together from publishing out of order.
    const std::lock_guard lock(m_mutex);
    if (percent <= m_last)
        return;
    m_last = percent;
    m_publish(static_cast<float>(percent) / 100.0F);
}

} // namespace pellix_transcribe::service
