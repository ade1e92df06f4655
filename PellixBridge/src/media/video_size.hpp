#pragma once

// The pixel size of a recording's video, as the export lays out its output.

#include <string>
#include <string_view>

namespace pellix_bridge::media {

inline constexpr std::string_view no_video_message = "This recording has no video.";

// {"width": w, "height": h} of the movie's first video stream as stored (a rotated phone video
// keeps its unrotated size), `no_video_message` for a movie without one (a cover picture is none),
// or the movie reader's error; `path` is borrowed, NULL is an invalid path.
std::string video_size_reply(const char* path);

} // namespace pellix_bridge::media
