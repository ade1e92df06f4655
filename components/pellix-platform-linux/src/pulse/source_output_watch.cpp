#include "pellix_platform/pulse/source_output_watch.hpp"

#include <optional>

#include <pulse/subscribe.h>

#include "pulse/event_loop.hpp"

namespace pellix_platform::pulse {
namespace {

std::optional<SourceOutputChange> change_of(pa_subscription_event_type_t type)
{
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT)
        return std::nullopt;
    switch (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) {
    case PA_SUBSCRIPTION_EVENT_NEW:
        return SourceOutputChange::Added;
    case PA_SUBSCRIPTION_EVENT_CHANGE:
        return SourceOutputChange::Changed;
    case PA_SUBSCRIPTION_EVENT_REMOVE:
        return SourceOutputChange::Removed;
    default:
        return std::nullopt;
    }
}

void on_subscription(pa_context*, pa_subscription_event_type_t type, std::uint32_t index, void* userdata)
{
    const auto change = change_of(type);
    const auto* callback = static_cast<const SourceOutputWatch::Callback*>(userdata);
    if (change && *callback)
        (*callback)(*change, index);
}

void on_subscribed(pa_context*, int, void* userdata)
{
    wake_waiter(static_cast<pa_threaded_mainloop*>(userdata));
}

} // namespace

SourceOutputWatch::SourceOutputWatch(Connection& connection, Callback on_change)
    : m_connection(connection)
    , m_on_change(std::move(on_change))
{
}

pellix_core::Result<std::unique_ptr<SourceOutputWatch>> SourceOutputWatch::start(
    Connection& connection, Callback on_change, std::chrono::steady_clock::time_point deadline)
{
    std::unique_ptr<SourceOutputWatch> watch(new SourceOutputWatch(connection, std::move(on_change)));
    const Connection::State& state = connection.state();
    LoopLock lock(state.loop);
    // Installed before subscribing, so that no event between the two is lost; the callback's
    // data is the watch's own member, which lives until the destructor has removed it.
    pa_context_set_subscribe_callback(state.context, on_subscription, &watch->m_on_change);
    const auto subscribed = run_operation(state,
        pa_context_subscribe(state.context, PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT, on_subscribed, state.loop), deadline,
        "pa_context_subscribe");
    if (!subscribed) {
        pa_context_set_subscribe_callback(state.context, nullptr, nullptr);
        return std::unexpected(subscribed.error());
    }
    return watch;
}

SourceOutputWatch::~SourceOutputWatch()
{
    const Connection::State& state = m_connection.state();
    // The loop lock waits for a callback that is running, and none starts while it is held.
    LoopLock lock(state.loop);
    pa_context_set_subscribe_callback(state.context, nullptr, nullptr);
}

} // namespace pellix_platform::pulse
