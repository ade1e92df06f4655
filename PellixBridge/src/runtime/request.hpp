#pragma once

// Reading the request texts that the back end hands to the module.

#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/json/node.hpp"
#include "pellix_core/json/utf8.hpp"

namespace pellix_bridge::runtime {

using pellix_core::json::repair_utf8;

// The object a request text holds, after repairing its UTF-8; members sorted by key, the last of
// equal keys winning. None for a null pointer, text that is not JSON, or a top level that is no object.
std::optional<pellix_core::json::Node> parse_json_object(const char* text);

} // namespace pellix_bridge::runtime
