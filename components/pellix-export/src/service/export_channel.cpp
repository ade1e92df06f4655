/*
 * Hands export requests from callers to the worker thread under one mutex. Each end has its own
 * closed flag, because closing the sending end lets queued requests drain while closing the
 * receiving end discards them.
 */
#include "service/export_channel.hpp"

#include <utility>

namespace pellix_export::service {

bool ExportChannel::send(ExportRequest request)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_receiving_closed)
            return false;
        m_requests.push_back(std::move(request));
    }
    m_sent.notify_one();
    return true;
}

std::optional<ExportRequest> ExportChannel::receive()
{
    std::unique_lock lock(m_mutex);
    m_sent.wait(lock, [this] { return !m_requests.empty() || m_sending_closed; });
    // The queue decides, not the closed flag, so requests queued before closing still come out.
    if (m_requests.empty())
        return std::nullopt;
    ExportRequest request = std::move(m_requests.front());
    m_requests.pop_front();
    return request;
}

void ExportChannel::close_sending()
{
    {
        const std::lock_guard lock(m_mutex);
        m_sending_closed = true;
    }
    m_sent.notify_one();
}

void ExportChannel::close_receiving()
{
    const std::lock_guard lock(m_mutex);
    m_receiving_closed = true;
    m_requests.clear();
}

} // namespace pellix_export::service
