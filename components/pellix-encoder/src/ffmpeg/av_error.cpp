/*
 * Turns FFmpeg's negative error codes into text in layers: the bare description, that description
 * behind the name of the failing call, and a platform error carrying both.
 */
#include "ffmpeg/av_error.hpp"

#include <array>

#include <fmt/format.h>

extern "C" {
#include <libavutil/error.h>
}

namespace pellix_encoder::ffmpeg {

std::string error_description(int code)
{
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    // Nonzero means FFmpeg has no description for the code, so its number is reported.
    if (av_strerror(code, text.data(), text.size()) != 0)
        return fmt::format("error {}", code);
    return std::string(text.data());
}

std::string call_failure(std::string_view call, int code)
{
    return fmt::format("{}: {}", call, error_description(code));
}

pellix_core::CoreError platform_failure(std::string_view call, int code)
{
    return pellix_core::CoreError::platform(call_failure(call, code));
}

} // namespace pellix_encoder::ffmpeg
