#pragma once

// One connection to the audio server, with a thread of its own that runs every callback of the
// connection and of its record streams. The connection never starts a server: with none at the
// configured address (PULSE_SERVER, else libpulse's usual place) connecting fails.
//
// Threads: members may be called from any thread except the connection's own event thread (a
// wait there could never end); callbacks of its streams run on that thread while libpulse's loop
// lock is held, so a thread that holds a lock such a callback takes must not call in here.

#include <chrono>
#include <memory>
#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_platform::pulse {

class Connection {
public:
    // Waits at most `bound` for the server to accept the client named `client_name`. A server that
    // refuses the client fails with PermissionDenied, every other failure is a Platform error.
    [[nodiscard]] static pellix_core::Result<std::unique_ptr<Connection>> connect(
        std::string_view client_name, std::chrono::milliseconds bound);

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Whether the caller runs on the event thread, inside one of the callbacks.
    bool on_event_thread() const;

    // Whether the server still serves the connection. Only on the event thread or under an
    // EventHold, where the answer cannot change meanwhile.
    bool connected() const;

    // While it lives, no callback of the connection runs: one that is running is waited for.
    // Call no other member of the connection or its streams meanwhile; not on the event thread.
    class EventHold {
    public:
        explicit EventHold(const Connection& connection);
        ~EventHold();
        EventHold(const EventHold&) = delete;
        EventHold& operator=(const EventHold&) = delete;

    private:
        const Connection& m_connection;
    };

    // The libpulse objects, for the files of this layer only (defined in a private header).
    struct State;
    State& state() const { return *m_state; }

private:
    explicit Connection(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace pellix_platform::pulse
