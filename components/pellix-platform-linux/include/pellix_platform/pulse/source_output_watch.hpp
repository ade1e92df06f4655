#pragma once

// Tells, as it happens, that a stream started or stopped recording from the audio server, so a
// watcher that lists the recorders now and then can look again at once instead of at its next turn.
//
// Threads: `on_change` runs on the connection's event thread with libpulse's loop lock held, so
// it must be short and must not call into the connection, nor take a lock that a thread holds
// while it calls into the connection. One watch per connection (the server keeps one
// subscription per client); the watch must be destroyed before its connection.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "pellix_core/result.hpp"
#include "pellix_platform/pulse/connection.hpp"

namespace pellix_platform::pulse {

enum class SourceOutputChange { Added, Changed, Removed };

class SourceOutputWatch {
public:
    using Callback = std::function<void(SourceOutputChange change, std::uint32_t index)>;

    // Waits at most until `deadline` for the server to accept the subscription.
    [[nodiscard]] static pellix_core::Result<std::unique_ptr<SourceOutputWatch>> start(
        Connection& connection, Callback on_change, std::chrono::steady_clock::time_point deadline);

    // After it returns, `on_change` is not running and never runs again.
    ~SourceOutputWatch();
    SourceOutputWatch(const SourceOutputWatch&) = delete;
    SourceOutputWatch& operator=(const SourceOutputWatch&) = delete;

private:
    SourceOutputWatch(Connection& connection, Callback on_change);

    Connection& m_connection;
    Callback m_on_change;
};

} // namespace pellix_platform::pulse
