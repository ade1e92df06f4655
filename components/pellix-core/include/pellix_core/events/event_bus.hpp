#pragma once

// The one broadcast channel that carries AppEvent values from the services to the shell.
//
// A ring of 64 events: publishing stores the event and returns at once, never waiting for a
// slow receiver; a receiver that falls more than 64 events behind is told how many it lost and
// goes on with the oldest event still held. An event published while nobody is subscribed is
// dropped. The channel closes when the last sender is gone; receivers first get what is left.
// Senders and receivers may be used from any thread; one receiver belongs to one thread at a time.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "pellix_core/events/app_event.hpp"

namespace pellix_core::events {

inline constexpr std::size_t event_bus_capacity = 64;

class EventReceiver;
struct BusState;

// A receiver lost this many of the oldest events.
struct Lagged {
    std::uint64_t skipped = 0;
    friend bool operator==(const Lagged&, const Lagged&) = default;
};

// Every sender is gone and nothing is left to receive.
struct Closed {
    friend bool operator==(const Closed&, const Closed&) = default;
};

// Nothing to receive yet (try_receive and receive_for only).
struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
};

using Received = std::variant<AppEvent, Lagged, Closed, Empty>;

// The sending side. Copies share the channel; it closes when the last copy is destroyed.
class EventSender {
public:
    // A new channel with no receiver.
    static EventSender create();

    EventSender(const EventSender& other);
    EventSender& operator=(const EventSender& other);
    EventSender(EventSender&& other) noexcept = default;
    EventSender& operator=(EventSender&& other) noexcept;
    ~EventSender();

    void publish(AppEvent event) const;
    // A receiver that starts with the next event published.
    EventReceiver subscribe() const;
    std::size_t receiver_count() const;

private:
    explicit EventSender(std::shared_ptr<BusState> state);
    void release();

    std::shared_ptr<BusState> m_state;
};

class EventReceiver {
public:
    EventReceiver(EventReceiver&& other) noexcept;
    EventReceiver& operator=(EventReceiver&& other) noexcept;
    EventReceiver(const EventReceiver&) = delete;
    EventReceiver& operator=(const EventReceiver&) = delete;
    ~EventReceiver();

    // Waits for an event, a lag report or the close; never Empty.
    Received receive();
    // As receive, but gives Empty when nothing arrives within `timeout`.
    Received receive_for(std::chrono::milliseconds timeout);
    // Never waits.
    Received try_receive();

private:
    friend class EventSender;
    EventReceiver(std::shared_ptr<BusState> state, std::uint64_t next);
    void release();
    // Without a deadline, waits until there is something to return.
    Received wait(std::optional<std::chrono::steady_clock::time_point> deadline);

    std::shared_ptr<BusState> m_state;
    // The sequence number of the next event this receiver takes.
    std::uint64_t m_next = 0;
};

} // namespace pellix_core::events
