/*
 * One mutex guards the queue and both closing flags; a condition variable wakes the receiver for a
 * job or the end of sending.
 */
#include "service/job_channel.hpp"

#include <iterator>
#include <utility>

namespace pellix_transcribe::service {

bool JobChannel::send(TranscriptionJob job)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_receiving_closed)
            return false;
        m_jobs.push_back(std::move(job));
    }
    m_sent.notify_one();
    return true;
}

std::optional<TranscriptionJob> JobChannel::receive()
{
    std::unique_lock lock(m_mutex);
    // The condition is tested before sleeping too, so a job sent earlier is not missed.
    m_sent.wait(lock, [this] { return !m_jobs.empty() || m_sending_closed; });
    if (m_jobs.empty())
        return std::nullopt;
    TranscriptionJob job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return job;
}

void JobChannel::close_sending()
{
    {
        const std::lock_guard lock(m_mutex);
        m_sending_closed = true;
    }
    m_sent.notify_one();
}

std::vector<TranscriptionJob> JobChannel::close_receiving()
{
    // Setting the flag and emptying the queue share one lock, so a job sent meanwhile is either
    // handed back here or refused by send.
    const std::lock_guard lock(m_mutex);
    m_receiving_closed = true;
    std::vector<TranscriptionJob> left(std::make_move_iterator(m_jobs.begin()), std::make_move_iterator(m_jobs.end()));
    m_jobs.clear();
    return left;
}

} // namespace pellix_transcribe::service
