#pragma once

// What the pulse files share behind the public headers: the connection's libpulse objects, the
// loop lock, and bounded waits (libpulse's own wait has no timeout).

#include <chrono>
#include <string_view>

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

#include "pellix_core/result.hpp"
#include "pellix_platform/pulse/connection.hpp"

namespace pellix_platform::pulse {

using Deadline = std::chrono::steady_clock::time_point;

struct Connection::State {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State();
};

class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop)
        : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

// A libpulse callback's way to wake a waiting thread; `userdata` is the loop.
void wake_waiter(pa_threaded_mainloop* loop);

enum class WaitEnd { Done, ContextFailed, TimedOut };

// With the loop lock held: waits until `done()` holds, the context fails or `deadline` passes.
// Callbacks that change what `done()` reads must call wake_waiter.
template <class Done>
WaitEnd wait_locked(const Connection::State& state, Deadline deadline, Done done);

// `call` failed with the context's current error: "pa_stream_connect_record: Connection refused".
pellix_core::CoreError call_error(const Connection::State& state, std::string_view call);

// With the loop lock held: waits for `operation` (null when `call` could not start it) and takes
// it over; a wait that ends early cancels it, so its callback never runs after this returns.
pellix_core::Result<void> run_operation(
    const Connection::State& state, pa_operation* operation, Deadline deadline, std::string_view call);

// --- template definition

WaitEnd wait_until_deadline(const Connection::State& state, Deadline deadline, bool (*done)(const void*), const void* data);

template <class Done>
WaitEnd wait_locked(const Connection::State& state, Deadline deadline, Done done)
{
    return wait_until_deadline(
        state, deadline, [](const void* data) { return (*static_cast<const Done*>(data))(); }, &done);
}

} // namespace pellix_platform::pulse
