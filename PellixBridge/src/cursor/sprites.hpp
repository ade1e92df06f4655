#pragma once

#include "pellix_core/json/node.hpp"

namespace pellix_bridge::cursor {

// {"sprites": [...]}: one element per kind that can be drawn, in kind order, each with "kind",
// "png" (Base64), "hotX", "hotY", "width" and "height" (points).
pellix_core::json::Node cursor_sprites();

} // namespace pellix_bridge::cursor
