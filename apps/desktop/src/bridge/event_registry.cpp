/*
 * Keeps a list of payload types with their event names, searched from the front by both lookup and
 * the duplicate check. Adding takes the lock exclusively, while readers share it and leave with
 * copies, so nothing they hold points into the list.
 */
#include "bridge/event_registry.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "events/ui_event_list.hpp"

namespace pellix_desktop_lib::bridge {

pellix_core::Result<void> EventRegistry::add(std::type_index payload, std::string name)
{
    if (!events::valid_event_name(name))
        return std::unexpected(pellix_core::CoreError::invalid_input(fmt::format("invalid event name {}", name)));
    std::unique_lock writing(m_lock);
    // Check and insertion share one exclusive lock, so two threads cannot both find a name free.
    // Only names are compared, not payload types.
    if (std::ranges::any_of(m_entries, [&](const Entry& entry) { return entry.name == name; }))
        return std::unexpected(
            pellix_core::CoreError::platform(fmt::format("Another event with name {} is already registered!", name)));
    m_entries.push_back({payload, std::move(name)});
    return {};
}

std::optional<std::string> EventRegistry::name_of(std::type_index payload) const
{
    std::shared_lock reading(m_lock);
    for (const Entry& entry : m_entries) {
        if (entry.payload == payload)
            return entry.name;
    }
    return std::nullopt;
}

std::vector<std::string> EventRegistry::names() const
{
    std::shared_lock reading(m_lock);
    std::vector<std::string> names;
    for (const Entry& entry : m_entries)
        names.push_back(entry.name);
    return names;
}

namespace {

template <class... T>
pellix_core::Result<void> add_in_order(EventRegistry& registry, std::type_identity<std::tuple<T...>>)
{
    // Starts as a success. After the first failure the fold just carries that error along and adds
    // nothing more, but the events added before it stay registered.
    pellix_core::Result<void> added;
    ((added = added ? registry.add(std::type_index(typeid(T)), events::event_name<T>()) : added), ...);
    return added;
}

} // namespace

pellix_core::Result<void> register_ui_events(EventRegistry& registry)
{
    return add_in_order(registry, std::type_identity<events::TypedUiEvents>{});
}

} // namespace pellix_desktop_lib::bridge
