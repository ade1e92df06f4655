/*
 * Hands samples from the capture side to one encoder thread and reuses their buffers. A sample
 * goes round from acquire through push and pop to recycle, and counts against its track's depth
 * the whole way. finish lets the queue drain first, while stop abandons what is waiting.
 */
#include "writer/sample_queue.hpp"

namespace pellix_encoder::writer {

using pellix_core::domain::TrackKind;

SampleQueue::SampleQueue(std::array<std::size_t, 3> depths)
    : m_depths(depths)
{
    for (std::size_t track = 0; track < m_free.size(); ++track)
        m_free[track].reserve(m_depths[track]);
}

std::size_t SampleQueue::index(TrackKind kind)
{
    return static_cast<std::size_t>(kind);
}

void SampleQueue::prepare_pictures(TrackKind kind, int width, int height)
{
    const std::size_t track = index(kind);
    const std::lock_guard lock(m_mutex);
    // Fills the pool up front, so the first pictures need no large allocation on the capture
    // thread.
    while (m_free[track].size() + m_in_use[track] < m_depths[track]) {
        auto sample = std::make_unique<OwnedSample>();
        reserve_picture(*sample, width, height);
        m_free[track].push_back(std::move(sample));
    }
}

std::unique_ptr<OwnedSample> SampleQueue::acquire(TrackKind kind)
{
    const std::size_t track = index(kind);
    std::unique_ptr<OwnedSample> sample;
    {
        const std::lock_guard lock(m_mutex);
        // Counts samples being filled or encoded too: at depth 8, one in the encoder leaves room
        // for seven waiting.
        if (m_in_use[track] >= m_depths[track])
            return nullptr;
        ++m_in_use[track];
        if (!m_free[track].empty()) {
            sample = std::move(m_free[track].back());
            m_free[track].pop_back();
        }
    }
    // Only until the pool has filled up once.
    if (!sample)
        sample = std::make_unique<OwnedSample>();
    sample->kind = kind;
    return sample;
}

void SampleQueue::push(std::unique_ptr<OwnedSample> sample)
{
    {
        const std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(sample));
    }
    m_changed.notify_one();
}

void SampleQueue::recycle(std::unique_ptr<OwnedSample> sample)
{
    // Read before the move below empties the pointer.
    const std::size_t track = index(sample->kind);
    const std::lock_guard lock(m_mutex);
    --m_in_use[track];
    m_free[track].push_back(std::move(sample));
}

void SampleQueue::finish(std::int64_t end_ns)
{
    {
        const std::lock_guard lock(m_mutex);
        m_end_ns = end_ns;
    }
    m_changed.notify_one();
}

void SampleQueue::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_one();
}

SampleQueue::Next SampleQueue::pop()
{
    std::unique_lock lock(m_mutex);
    // The predicate also catches a notification sent before the wait began.
    m_changed.wait(lock, [this] { return m_stopping || m_end_ns || !m_waiting.empty(); });
    // Stop is tested first and so wins over waiting samples; Finish is reported only once none are
    // left.
    if (m_stopping)
        return Next{};
    if (m_waiting.empty())
        return Next{.what = Next::What::Finish, .sample = nullptr, .end_ns = m_end_ns};
    Next next{.what = Next::What::Sample, .sample = std::move(m_waiting.front()), .end_ns = m_end_ns};
    m_waiting.pop_front();
    return next;
}

} // namespace pellix_encoder::writer
