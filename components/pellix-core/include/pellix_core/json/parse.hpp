#pragma once

#include <cstddef>
#include <string_view>

#include "pellix_core/json/error.hpp"
#include "pellix_core/json/node.hpp"

namespace pellix_core::json {

// Arrays and objects nested deeper than this are refused, so that no reader, writer or destructor
// can run out of stack on hostile input.
inline constexpr std::size_t max_depth = 128;

// Parses one JSON document in document order, duplicate keys kept. White space may surround it;
// anything else after it, comments, ill-formed UTF-8 and numbers beyond a double are syntax errors.
JsonResult<Node> parse(std::string_view text);

// The tree a parsed value has: `parse` followed by `Node::value_form`.
JsonResult<Node> parse_value(std::string_view text);

} // namespace pellix_core::json
