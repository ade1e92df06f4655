#pragma once

// Copies a movie's video and audio streams, packet for packet and without decoding, into a new
// QuickTime movie. Cover pictures, subtitles and data streams are left out.

#include <expected>
#include <filesystem>
#include <string>

#include "platform/ffmpeg/movie_file.hpp"

namespace pellix_bridge::platform::ffmpeg {

struct StreamCopyFailure {
    enum class Kind {
        // The QuickTime muxer refused a stream's codec or parameters.
        StreamNotSupported,
        // Creating, reading or writing failed; `description` says why.
        Failed,
    };
    Kind kind = Kind::Failed;
    std::string description;
};

// Writes the copy to `destination`, which must not exist yet or is overwritten. On failure the
// file may hold a partial copy, which the caller removes. A source without a video stream is
// StreamNotSupported.
[[nodiscard]] std::expected<void, StreamCopyFailure> copy_streams(
    MovieFile& source, const std::filesystem::path& destination);

} // namespace pellix_bridge::platform::ffmpeg
