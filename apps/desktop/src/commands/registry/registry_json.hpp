#pragma once

// The registry as one JSON document, what the bindings are generated from:
//   {"types": [the descriptions, in registration order],
//    "commands": [{"name", "runs", "docs", "arguments": [{"name", "key", "type", "optional"}],
//                  "answer": "value" | "nothing" | "result", "result": type or null}]}

#include <vector>

#include "commands/registry/command_description.hpp"
#include "pellix_core/describe/type_collection.hpp"
#include "pellix_core/json/node.hpp"

namespace pellix_desktop_lib::commands::registry {

pellix_core::json::Node registry_node(
    const pellix_core::describe::TypeCollection& types, const std::vector<CommandDescription>& commands);

} // namespace pellix_desktop_lib::commands::registry
