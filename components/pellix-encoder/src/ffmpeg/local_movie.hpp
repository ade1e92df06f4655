#pragma once

// Opening a movie that a user or a document named. FFmpeg would otherwise follow URLs, playlists
// that read other files, devices and FIFOs, or decode a still picture as a one-frame "movie"; only
// regular local files in a movie container are opened.

#include <filesystem>

#include "ffmpeg/handles.hpp"
#include "pellix_core/result.hpp"

namespace pellix_encoder::ffmpeg {

// The opened container with its stream information read. An empty path, one holding a NUL byte,
// anything but a regular file, and any container other than QuickTime/MPEG-4 or Matroska/WebM
// fail with a platform error naming the cause.
[[nodiscard]] pellix_core::Result<InputFormat> open_local_movie(const std::filesystem::path& path);

} // namespace pellix_encoder::ffmpeg
