#pragma once

// Whether a movie decodes to its end, as FFmpeg's command line decodes it.

#include <filesystem>
#include <string>

#include "pellix_testing/run_program.hpp"

namespace pellix_testing {

// What FFmpeg reports decoding every stream of `movie` to its end: empty when it decodes cleanly.
// Pictures keep the movie's own time base: a screen's frames come at uneven times, and two of them
// rounded to a nominal frame rate may fall on one tick, which FFmpeg's null output reports as an
// error of its own.
inline std::string decoding_errors(const std::filesystem::path& movie)
{
    const ProgramResult decoded = run_program(
        {"ffmpeg", "-v", "error", "-nostdin", "-i", movie.string(), "-enc_time_base", "-1", "-f", "null", "-"});
    if (decoded.exit_code != 0)
        return "ffmpeg exited with " + std::to_string(decoded.exit_code) + ": " + decoded.errors;
    return decoded.errors;
}

} // namespace pellix_testing
