/*
 * Holds at most one recording request, which set overwrites and take hands to a single caller.
 */
#include "state/pending_request.hpp"

#include <utility>

namespace pellix_desktop_lib::state {

void PendingRequest::set(RecordingRequest request)
{
    auto guard = m_mutex.lock();
    m_request = std::move(request);
}

std::optional<PendingRequest::RecordingRequest> PendingRequest::take()
{
    auto guard = m_mutex.lock();
    // A plain move would leave the optional engaged, holding a moved-from request.
    return std::exchange(m_request, std::nullopt);
}

void PendingRequest::clear()
{
    (void)take();
}

} // namespace pellix_desktop_lib::state
