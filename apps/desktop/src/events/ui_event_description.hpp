#pragma once

// What the bindings generator needs of a typed event: its name and its payload's description.

#include <string>

#include "pellix_core/describe/type_collection.hpp"

namespace pellix_desktop_lib::events {

struct UiEventDescription {
    std::string name;
    pellix_core::describe::DataType payload;
};

} // namespace pellix_desktop_lib::events
