#pragma once

// Copies a movie's video and audio streams, packet for packet and without decoding, into a new
// QuickTime movie (cover pictures, subtitles and data streams left out), or one of its audio
// tracks alone into an MPEG-4 audio file.

#include <expected>
#include <filesystem>
#include <string>

#include "platform/ffmpeg/movie_file.hpp"

namespace pellix_bridge::platform::ffmpeg {

struct StreamCopyFailure {
    enum class Kind {
        // The QuickTime muxer refused a stream's codec or parameters.
        StreamNotSupported,
        // The movie has no audio track of the index asked for.
        NoSuchTrack,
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

// Writes audio track `track` (in the movie's track order, as MovieFile::audio_streams lists them)
// to `destination` as an MPEG-4 file with that one stream (QuickTime's container for a codec
// MPEG-4 does not hold), its time stamps as they were, so that it plays in step with the movie. The same failures, and NoSuchTrack past the last track.
[[nodiscard]] std::expected<void, StreamCopyFailure> copy_audio_track(
    MovieFile& source, const std::filesystem::path& destination, std::size_t track);

} // namespace pellix_bridge::platform::ffmpeg
