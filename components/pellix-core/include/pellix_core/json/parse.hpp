#pragma once

#include <cstddef>
#include <string_view>

#include "pellix_core/json/error.hpp"
#include "pellix_core/json/node.hpp"
#include "pellix_core/json/text_cursor.hpp"

namespace pellix_core::json {

// Parses one JSON document in document order, duplicate keys kept. White space may surround it;
// anything else after it (a NUL byte included), comments, ill-formed UTF-8 and numbers beyond a
// double are syntax errors. Every node remembers where its value began in `text`, and an error
// remembers where reading stopped (see `with_position`); the message itself carries no position
// of ours, so that a parsed value's errors read as they always have.
JsonResult<Node> parse(std::string_view text);

// The tree a parsed value has: `parse` followed by `Node::value_form`.
JsonResult<Node> parse_value(std::string_view text);

// An error met reading `text` (by `parse`, or by a record reader walking its tree), with its
// message ended by " at line L column C": lines and columns count from 1, columns in bytes. The
// position is where reading stopped: the byte a syntax error stopped at; the last byte of a value
// of the wrong type or range; the closing brace or bracket of a record with a missing field or
// too few elements; the closing quote of a repeated key. An error without a spot comes back as it was.
JsonError with_position(JsonError error, std::string_view text);

} // namespace pellix_core::json
