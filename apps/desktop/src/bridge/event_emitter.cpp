/*
 * Checks an event's name, writes its payload as JSON once and hands that shared text to the sinks,
 * then to the listeners of that name. The lists of sinks and subscriptions are copied under
 * m_lock, which is released before m_delivery_lock is taken, so the two are never held together.
 * Events for one window take a shorter path that leaves the listeners out.
 */
#include "bridge/event_emitter.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "pellix_core/json/writer.hpp"

namespace pellix_desktop_lib::bridge {

EventEmitter::EventEmitter(const EventRegistry& registry, Stop stop)
    : m_registry(registry)
    , m_stop(stop)
{
}

void EventEmitter::add_sink(std::shared_ptr<EventSink> sink)
{
    std::lock_guard locked(m_lock);
    m_sinks.push_back(std::move(sink));
}

std::uint64_t EventEmitter::listen(std::string name, Listener listener)
{
    std::lock_guard locked(m_lock);
    const std::uint64_t id = m_next_id++;
    // The listener is held by shared pointer so that a delivery can copy it cheaply and still call
    // it after the subscription has been erased.
    m_subscriptions.push_back({id, std::move(name), std::make_shared<Listener>(std::move(listener))});
    return id;
}

void EventEmitter::unlisten(std::uint64_t id)
{
    std::lock_guard locked(m_lock);
    // An unknown id erases nothing. A delivery that has already copied its listeners may still
    // call this one after unlisten returns.
    std::erase_if(m_subscriptions, [&](const Subscription& subscription) { return subscription.id == id; });
}

pellix_core::Result<void> EventEmitter::emit_plain(std::string_view name, const pellix_core::json::Node& payload)
{
    auto text = pellix_core::json::to_text(payload);
    if (!text)
        return std::unexpected(std::move(text).error());
    return deliver(name, std::move(*text));
}

pellix_core::Result<void> EventEmitter::emit_plain_to(
    std::string_view label, std::string_view name, const pellix_core::json::Node& payload)
{
    // Checked before anything is sent, because the web views' sink puts the name into its JSON
    // text without escaping it.
    if (!events::valid_event_name(name))
        return std::unexpected(pellix_core::CoreError::invalid_input(fmt::format("invalid event name {}", name)));
    auto text = pellix_core::json::to_text(payload);
    if (!text)
        return std::unexpected(std::move(text).error());
    const std::string owned_label(label);
    const std::string owned_name(name);
    auto shared = std::make_shared<const std::string>(std::move(*text));
    const auto targets = sinks();
    std::lock_guard ordered(m_delivery_lock);
    for (const auto& sink : targets)
        sink->deliver_to(owned_label, owned_name, shared);
    return {};
}

std::vector<std::shared_ptr<EventSink>> EventEmitter::sinks() const
{
    std::lock_guard locked(m_lock);
    return m_sinks;
}

void EventEmitter::stop_unregistered(std::string_view name) const
{
    // m_stop is a plain function pointer that could return; abort then keeps the [[noreturn]]
    // promise, on which emit relies before it reads the missing name.
    m_stop(fmt::format("Event {} not found in registry!", name));
    std::abort();
}

pellix_core::Result<void> EventEmitter::deliver(std::string_view name, std::string payload_json)
{
    if (!events::valid_event_name(name))
        return std::unexpected(pellix_core::CoreError::invalid_input(fmt::format("invalid event name {}", name)));
    const std::string owned_name(name);
    auto payload = std::make_shared<const std::string>(std::move(payload_json));
    std::vector<std::shared_ptr<EventSink>> sinks;
    std::vector<std::shared_ptr<Listener>> listeners;
    {
        std::lock_guard locked(m_lock);
        sinks = m_sinks;
        for (const Subscription& subscription : m_subscriptions) {
            if (subscription.name == owned_name)
                listeners.push_back(subscription.listener);
        }
    }
    {
        // Two threads emitting at once hand over their events one after the other, so the sinks
        // agree on the order.
        std::lock_guard ordered(m_delivery_lock);
        for (const auto& sink : sinks)
            sink->deliver(owned_name, payload);
    }
    // No lock is held here, so a listener may itself emit, listen or unlisten; in exchange,
    // listeners on different threads may run at the same time.
    for (const auto& listener : listeners)
        (*listener)(*payload);
    return {};
}

} // namespace pellix_desktop_lib::bridge
