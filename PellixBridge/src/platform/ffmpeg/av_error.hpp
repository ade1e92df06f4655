#pragma once

// FFmpeg's negative error codes as the module's errors, named after the call that returned them.

#include <string>
#include <string_view>

#include "pellix_core/error.hpp"

namespace pellix_bridge::platform::ffmpeg {

// FFmpeg's own description of the code ("Invalid data found when processing input").
std::string error_description(int code);

// Platform "{call}: {description}".
pellix_core::CoreError call_failure(std::string_view call, int code);

} // namespace pellix_bridge::platform::ffmpeg
