/*
 * Broadcasts events from senders to receivers through one shared ring of fixed size. publish
 * numbers the events it stores, and each receiver keeps the number it wants next and reads at its
 * own pace. A receiver that falls too far behind is told how many events it lost and goes on with
 * the oldest one still held. Once the last sender is gone, receivers drain what is left and then
 * get Closed.
 */
#include "pellix_core/events/event_bus.hpp"

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace pellix_core::events {

struct BusState {
    std::mutex mutex;
    std::condition_variable arrived;
    // Event n lives in slot n % capacity until event n + capacity replaces it.
    std::array<std::optional<AppEvent>, event_bus_capacity> ring;
    std::uint64_t published = 0; // guarded by mutex, as are the counts
    std::size_t senders = 0;
    std::size_t receivers = 0;
};

namespace {

// Takes what the receiver at `next` is due, or nothing when it has everything published.
std::optional<Received> take(BusState& state, std::uint64_t& next)
{
    if (next == state.published)
        return std::nullopt;
    // With a capacity of 4 and 10 events published, 6 to 9 are held; a receiver at 3 gets
    // Lagged{3} and goes on at 6.
    std::uint64_t oldest_held = state.published > event_bus_capacity ? state.published - event_bus_capacity : 0;
    if (next < oldest_held) {
        Lagged lagged{oldest_held - next};
        next = oldest_held;
        return lagged;
    }
    return Received(*state.ring[next++ % event_bus_capacity]);
}

} // namespace

EventSender EventSender::create()
{
    auto state = std::make_shared<BusState>();
    // The constructor used below does not count its handle, unlike the copy constructor.
    state->senders = 1;
    return EventSender(std::move(state));
}

EventSender::EventSender(std::shared_ptr<BusState> state) : m_state(std::move(state)) {}

EventSender::EventSender(const EventSender& other) : m_state(other.m_state)
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->senders;
}

EventSender& EventSender::operator=(const EventSender& other)
{
    if (this == &other)
        return *this;
    // The copy is counted before the old channel is released, and the move hands that count over.
    EventSender copy(other);
    return *this = std::move(copy);
}

EventSender& EventSender::operator=(EventSender&& other) noexcept
{
    if (this == &other)
        return *this;
    release();
    m_state = std::move(other.m_state);
    return *this;
}

EventSender::~EventSender() { release(); }

void EventSender::release()
{
    if (!m_state)
        return;
    {
        // Changed under the lock so that a receiver cannot test the count and then miss the
        // notification.
        std::lock_guard lock(m_state->mutex);
        --m_state->senders;
    }
    // Receivers waiting on an empty channel learn that it is closed.
    m_state->arrived.notify_all();
    m_state.reset();
}

void EventSender::publish(AppEvent event) const
{
    {
        std::lock_guard lock(m_state->mutex);
        // With nobody subscribed the event is dropped and takes no number.
        if (m_state->receivers == 0)
            return;
        m_state->ring[m_state->published % event_bus_capacity] = std::move(event);
        ++m_state->published;
    }
    m_state->arrived.notify_all();
}

EventReceiver EventSender::subscribe() const
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->receivers;
    return EventReceiver(m_state, m_state->published);
}

std::size_t EventSender::receiver_count() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->receivers;
}

EventReceiver::EventReceiver(std::shared_ptr<BusState> state, std::uint64_t next)
    : m_state(std::move(state)), m_next(next)
{
}

EventReceiver::EventReceiver(EventReceiver&& other) noexcept
    : m_state(std::move(other.m_state)), m_next(other.m_next)
{
}

EventReceiver& EventReceiver::operator=(EventReceiver&& other) noexcept
{
    if (this == &other)
        return *this;
    release();
    m_state = std::move(other.m_state);
    m_next = other.m_next;
    return *this;
}

EventReceiver::~EventReceiver() { release(); }

void EventReceiver::release()
{
    if (!m_state)
        return;
    std::lock_guard lock(m_state->mutex);
    --m_state->receivers;
    m_state.reset();
}

Received EventReceiver::receive() { return wait(std::nullopt); }

Received EventReceiver::receive_for(std::chrono::milliseconds timeout)
{
    return wait(std::chrono::steady_clock::now() + timeout);
}

// The deadline has long passed, so the wait ends at once with Empty when nothing is due and a
// sender remains.
Received EventReceiver::try_receive() { return wait(std::chrono::steady_clock::time_point::min()); }

Received EventReceiver::wait(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    std::unique_lock lock(m_state->mutex);
    // A wakeup may be spurious, so the state is checked again after each one; the deadline is
    // absolute, so repeated waits do not extend it.
    for (;;) {
        // Comes before the closed test so that events published before the last sender left are
        // still delivered.
        if (auto due = take(*m_state, m_next))
            return std::move(*due);
        if (m_state->senders == 0)
            return Closed{};
        if (!deadline)
            m_state->arrived.wait(lock);
        else if (m_state->arrived.wait_until(lock, *deadline) == std::cv_status::timeout)
            return Empty{};
    }
}

} // namespace pellix_core::events
