#pragma once

// A quick reader for the lines telemetry files are made of: one object or array whose values are
// numbers, plain strings, booleans or null. A long recording has hundreds of thousands of them,
// and the general JSON reader's set-up for nesting and escapes costs more than such a line does.
//
// It reads only a plain subset of JSON and gives up on anything else, leaving the general reader to
// take or refuse the line: nested values, escapes, bytes outside ASCII in strings, a byte order
// mark, anything it would refuse. What it does read, it reads to the tree the general reader
// builds (members in line order, repeats kept, integers within 64 bits as integers).

#include <optional>
#include <string_view>

#include "pellix_core/json/node.hpp"

namespace pellix_render::tracks {

// The line's tree, or none when the general reader must decide.
std::optional<pellix_core::json::Node> read_flat_line(std::string_view line);

// read_flat_line, else the general reader; none for a line that is not JSON.
std::optional<pellix_core::json::Node> read_track_line(std::string_view line);

} // namespace pellix_render::tracks
