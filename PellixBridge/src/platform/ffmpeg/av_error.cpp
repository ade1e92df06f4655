/*
 * Turns an FFmpeg error code into readable text and into a platform error that names the failing
 * call.
 */
#include "platform/ffmpeg/av_error.hpp"

#include <array>

#include <fmt/format.h>

extern "C" {
#include <libavutil/error.h>
}

namespace pellix_bridge::platform::ffmpeg {

std::string error_description(int code)
{
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    // av_strerror returns a negative value for codes it doesn't know, so those show their number.
    if (av_strerror(code, text.data(), text.size()) != 0)
        return fmt::format("error {}", code);
    return std::string(text.data());
}

pellix_core::CoreError call_failure(std::string_view call, int code)
{
    return pellix_core::CoreError::platform(fmt::format("{}: {}", call, error_description(code)));
}

} // namespace pellix_bridge::platform::ffmpeg
