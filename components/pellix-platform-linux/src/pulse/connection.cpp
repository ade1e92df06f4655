/*
 * Opens a connection to the PulseAudio server and gives the other pulse code its bounded waits.
 * libpulse runs callbacks on its own loop thread with the loop lock held; they do little more than
 * signal, and the waiting thread then checks its condition again. connect() starts that thread and
 * waits for the context to be ready, and run_operation() waits the same way for a single request.
 * Whoever waits must hold the loop lock and must not be on the loop thread.
 */
#include "pellix_platform/pulse/connection.hpp"

#include <string>

#include <pulse/error.h>
#include <pulse/rtclock.h>

#include "pulse/event_loop.hpp"

namespace pellix_platform::pulse {
namespace {

using pellix_core::CoreError;

void on_context_state(pa_context*, void* userdata)
{
    wake_waiter(static_cast<pa_threaded_mainloop*>(userdata));
}

void on_deadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    wake_waiter(static_cast<pa_threaded_mainloop*>(userdata));
}

void on_operation_state(pa_operation*, void* userdata)
{
    wake_waiter(static_cast<pa_threaded_mainloop*>(userdata));
}

// A server that refuses this client (access denied) is told apart from one that is not there:
// the permission probe answers differently for the two.
CoreError connect_error(const Connection::State& state)
{
    CoreError error = call_error(state, "pa_context_connect");
    // The context's error is read here, so this must run before any other call on the context can
    // replace it.
    if (pa_context_errno(state.context) == PA_ERR_ACCESS)
        return CoreError::permission_denied(error.message());
    return error;
}

} // namespace

Connection::State::~State()
{
    // The order matters. The callback is cleared before disconnecting, which would otherwise call
    // it. The lock is released before the stop, which joins the loop thread and would deadlock if
    // that thread still needed the lock. The context goes before the loop whose API it uses. Null
    // checks cover a connect() that failed halfway.
    if (loop != nullptr && context != nullptr) {
        LoopLock lock(loop);
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
    }
    if (loop != nullptr)
        pa_threaded_mainloop_stop(loop);
    if (context != nullptr)
        pa_context_unref(context);
    if (loop != nullptr)
        pa_threaded_mainloop_free(loop);
}

void wake_waiter(pa_threaded_mainloop* loop)
{
    pa_threaded_mainloop_signal(loop, 0);
}

WaitEnd wait_until_deadline(const Connection::State& state, Deadline deadline, bool (*done)(const void*), const void* data)
{
    // Checked before the deadline, so a condition that already holds succeeds even when no time is
    // left.
    if (done(data))
        return WaitEnd::Done;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return WaitEnd::TimedOut;
    // libpulse's wait never times out by itself: a timer on the loop wakes us at the deadline.
    pa_time_event* timer = pa_context_rttime_new(
        state.context, pa_rtclock_now() + static_cast<pa_usec_t>(left.count()), on_deadline, state.loop);
    WaitEnd end = WaitEnd::Done;
    // A wake says only that something may have changed, so everything is checked again each time.
    // `done` comes first: a result that arrived together with a failure or the deadline still
    // counts. The wait gives up the loop lock while it sleeps, which lets the callbacks run, and
    // holds it again on return.
    for (;;) {
        if (done(data))
            break;
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(state.context))) {
            end = WaitEnd::ContextFailed;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            end = WaitEnd::TimedOut;
            break;
        }
        pa_threaded_mainloop_wait(state.loop);
    }
    if (timer != nullptr)
        pa_threaded_mainloop_get_api(state.loop)->time_free(timer);
    return end;
}

CoreError call_error(const Connection::State& state, std::string_view call)
{
    return CoreError::platform(std::string(call) + ": " + pa_strerror(pa_context_errno(state.context)));
}

pellix_core::Result<void> run_operation(
    const Connection::State& state, pa_operation* operation, Deadline deadline, std::string_view call)
{
    // A null operation never started; the context's error tells why.
    if (operation == nullptr)
        return std::unexpected(call_error(state, call));
    pa_operation_set_state_callback(operation, on_operation_state, state.loop);
    const WaitEnd end
        = wait_locked(state, deadline, [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    // The operation's callback may write to the caller's local variables, so it must not run after
    // this function returns.
    if (end != WaitEnd::Done)
        pa_operation_cancel(operation);
    // libpulse also cancels pending operations when the context goes down, so a wait that ended as
    // Done may still have no answer. A timeout cancels too, but is reported first below, with its
    // own message.
    const bool cancelled = pa_operation_get_state(operation) == PA_OPERATION_CANCELLED;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    if (end == WaitEnd::TimedOut)
        return std::unexpected(CoreError::platform(std::string(call) + ": the audio server did not answer in time"));
    if (end == WaitEnd::ContextFailed || cancelled)
        return std::unexpected(call_error(state, call));
    return {};
}

Connection::Connection(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

Connection::~Connection() = default;

pellix_core::Result<std::unique_ptr<Connection>> Connection::connect(
    std::string_view client_name, std::chrono::milliseconds bound)
{
    // Fixed before the setup starts, so the time spent there counts against the bound.
    const Deadline deadline = std::chrono::steady_clock::now() + bound;
    auto state = std::make_unique<State>();
    state->loop = pa_threaded_mainloop_new();
    if (state->loop == nullptr)
        return std::unexpected(CoreError::platform("pa_threaded_mainloop_new failed"));
    const std::string name(client_name);
    state->context = pa_context_new(pa_threaded_mainloop_get_api(state->loop), name.c_str());
    if (state->context == nullptr)
        return std::unexpected(CoreError::platform("pa_context_new failed"));
    pa_context_set_state_callback(state->context, on_context_state, state->loop);
    // Without NOAUTOSPAWN a missing server would be started for us, one the user never ran.
    if (pa_context_connect(state->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::unexpected(connect_error(*state));
    if (pa_threaded_mainloop_start(state->loop) < 0)
        return std::unexpected(CoreError::platform("pa_threaded_mainloop_start failed"));

    // Declared after `state`, so an early return unlocks before the State destructor stops the
    // loop thread. The connect call above needs no lock because that thread was not running yet.
    LoopLock lock(state->loop);
    pa_context* context = state->context;
    const WaitEnd end
        = wait_locked(*state, deadline, [context] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
    if (end == WaitEnd::TimedOut)
        return std::unexpected(
            CoreError::platform("pa_context_connect: the audio server did not answer within "
                + std::to_string(bound.count()) + " ms"));
    if (end == WaitEnd::ContextFailed)
        return std::unexpected(connect_error(*state));
    return std::unique_ptr<Connection>(new Connection(std::move(state)));
}

bool Connection::on_event_thread() const
{
    // Code that may run inside a callback can ask this first: taking the loop lock or waiting on
    // the loop thread is not allowed.
    return pa_threaded_mainloop_in_thread(m_state->loop) != 0;
}

bool Connection::connected() const
{
    return pa_context_get_state(m_state->context) == PA_CONTEXT_READY;
}

// While a hold exists the loop thread can run no callbacks, so keep it short. It refers to the
// connection, which must outlive it.
Connection::EventHold::EventHold(const Connection& connection)
    : m_connection(connection)
{
    pa_threaded_mainloop_lock(m_connection.m_state->loop);
}

Connection::EventHold::~EventHold()
{
    pa_threaded_mainloop_unlock(m_connection.m_state->loop);
}

} // namespace pellix_platform::pulse
