#pragma once

// The camera cut-out in the module: a recording's camera movie with the background made
// transparent, written to another movie. The call blocks its thread for as long as the module
// segments and encodes (about as long as the movie plays, on two cores).

#include <filesystem>

#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/callbacks.hpp"
#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_macos_bridge::ffi {

// Writes `output` from `input`. Both paths go through path_cstring (InvalidInput "bad path" for a
// NUL, without asking the module). `on_progress` is borrowed for the call and runs on a module
// thread with fractions from 0 to 1; an empty one is not called. Any object without an "error"
// text is a success, and so is an empty list; any other JSON value is Serialization. A module
// error object is Platform with its text ("This recording has no camera video.", "Background
// removal failed: …").
pellix_core::Result<void> camera_cutout(const BridgeApi& api, const std::filesystem::path& input,
    const std::filesystem::path& output, const ProgressFn& on_progress);

} // namespace pellix_macos_bridge::ffi
