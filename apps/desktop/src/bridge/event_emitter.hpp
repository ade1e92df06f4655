#pragma once

// Sends events to the web interface and to listeners in this process. A typed event is found
// by its payload's type in the registry; its JSON is written once and the same text goes to
// every sink (the web views, a test endpoint) and every listener of its name. Any thread may
// emit; each sink sees events in the order emit was called, and a listener is called on the
// emitting thread. An event for one window (emit_plain_to) goes to the sinks only, named with
// the window's label; in-process listeners do not hear it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "bridge/event_registry.hpp"
#include "events/ui_event_list.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::bridge {

class EventSink {
public:
    virtual ~EventSink() = default;
    // Must not block: it hands the event on (the web views' sink posts it to the main thread).
    virtual void deliver(const std::string& name, std::shared_ptr<const std::string> payload_json) = 0;
    // The same for the window of `label` only; a sink without such a window drops it.
    virtual void deliver_to(const std::string& label, const std::string& name, std::shared_ptr<const std::string> payload_json) = 0;
};

class EventEmitter {
public:
    // Ends the process with the message; called for a payload type that was never registered,
    // a fault of the program, not of its input.
    using Stop = void (*)(std::string_view message);
    using Listener = std::function<void(const std::string& payload_json)>;

    EventEmitter(const EventRegistry& registry, Stop stop);

    void add_sink(std::shared_ptr<EventSink> sink);

    std::uint64_t listen(std::string name, Listener listener);
    void unlisten(std::uint64_t id);

    // Fails when the payload cannot be written (text that is not UTF-8); nothing is sent then.
    template <class T>
    [[nodiscard]] pellix_core::Result<void> emit(const T& payload)
    {
        auto name = m_registry.name_of(std::type_index(typeid(T)));
        if (!name)
            stop_unregistered(events::event_name<T>());
        auto text = pellix_core::json::to_text(payload);
        if (!text)
            return std::unexpected(std::move(text).error());
        return deliver(*name, std::move(*text));
    }

    // An event that is not registered, such as "camera-cutout-progress".
    [[nodiscard]] pellix_core::Result<void> emit_plain(std::string_view name, const pellix_core::json::Node& payload);
    // An unregistered event for the window of `label` alone, such as "window-focus".
    [[nodiscard]] pellix_core::Result<void> emit_plain_to(
        std::string_view label, std::string_view name, const pellix_core::json::Node& payload);

private:
    [[noreturn]] void stop_unregistered(std::string_view name) const;
    [[nodiscard]] pellix_core::Result<void> deliver(std::string_view name, std::string payload_json);
    std::vector<std::shared_ptr<EventSink>> sinks() const;

    struct Subscription {
        std::uint64_t id;
        std::string name;
        std::shared_ptr<Listener> listener;
    };

    const EventRegistry& m_registry;
    Stop m_stop;
    // Held while handing an event to the sinks, so that every sink sees one order.
    std::mutex m_delivery_lock;
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<EventSink>> m_sinks; // guarded by m_lock
    std::vector<Subscription> m_subscriptions; // guarded by m_lock
    std::uint64_t m_next_id = 1; // guarded by m_lock
};

} // namespace pellix_desktop_lib::bridge
