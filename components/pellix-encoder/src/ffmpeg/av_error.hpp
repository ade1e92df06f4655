#pragma once

// FFmpeg's negative error codes as text, named after the call that returned them.

#include <string>
#include <string_view>

#include "pellix_core/error.hpp"

namespace pellix_encoder::ffmpeg {

// FFmpeg's own description of the code ("No such file or directory").
std::string error_description(int code);

// "{call}: {description}", the detail a caller puts into its own message.
std::string call_failure(std::string_view call, int code);

// The platform error with that detail as its text.
pellix_core::CoreError platform_failure(std::string_view call, int code);

} // namespace pellix_encoder::ffmpeg
