#pragma once

// The reply texts of the module. A reply is always exactly one of: the success object of the call,
// {"error": message}, or the fixed text of `could_not_encode_reply`.

#include <string>
#include <string_view>

#include "pellix_core/json/node.hpp"

namespace pellix_bridge::runtime {

inline constexpr std::string_view could_not_encode_reply = R"({"error":"could not encode result"})";

// The compact text of `reply`; the fixed encode failure when any key or text in it is not UTF-8.
std::string encode_reply(const pellix_core::json::Node& reply);

// The object with the single key "error" holding `message`, encoded as above.
std::string error_reply(std::string_view message);

} // namespace pellix_bridge::runtime
