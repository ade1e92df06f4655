#pragma once

// The typed events of the web interface, in the order they are registered, and the plain ones.
// An event's name comes from its payload type's name: lower case, a hyphen before every inner
// capital ("AreaSelected" → "area-selected").

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "events/ui_event_description.hpp"
#include "events/ui_events.hpp"
#include "pellix_core/json/json.hpp"
#include "updates/update_status.hpp"

namespace pellix_desktop_lib::events {

using TypedUiEvents = std::tuple<PellixEvent, AreaSelected, updates::UpdateChanged>;

// Sent untyped: the camera cut-out's progress.
inline constexpr std::string_view camera_cutout_progress = "camera-cutout-progress";
// Sent by the shell to one window when it gains or loses the keyboard focus: {"focused": bool}.
inline constexpr std::string_view window_focus = "window-focus";
// Sent by the shell to one window while files are dragged over it: {"type": "enter", "over",
// "leave" or "drop", "paths": the dropped local files, empty but for a drop}.
inline constexpr std::string_view drag_drop = "drag-drop";

inline std::string event_name_from_type_name(std::string_view type_name)
{
    std::string name;
    for (std::size_t at = 0; at < type_name.size(); ++at) {
        const char c = type_name[at];
        const bool capital = c >= 'A' && c <= 'Z';
        if (capital && at > 0)
            name += '-';
        name += capital ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return name;
}

template <class T>
std::string event_name()
{
    return event_name_from_type_name(pellix_core::json::Codec<T>::info().name);
}

template <class... T>
std::vector<UiEventDescription> describe_events(pellix_core::describe::TypeCollection& types, std::type_identity<std::tuple<T...>>)
{
    return {{event_name<T>(), pellix_core::json::Codec<T>::describe(types)}...};
}

// In registration order, registering the payloads' descriptions in `types`.
inline std::vector<UiEventDescription> describe_ui_events(pellix_core::describe::TypeCollection& types)
{
    return describe_events(types, std::type_identity<TypedUiEvents>{});
}

// Letters, digits, "-", "/", ":" and "_", at least one.
inline bool valid_event_name(std::string_view name)
{
    if (name.empty())
        return false;
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '/' && c != ':' && c != '_')
            return false;
    }
    return true;
}

} // namespace pellix_desktop_lib::events
