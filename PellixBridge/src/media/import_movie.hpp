#pragma once

// A user's movie copied into a recording bundle as a QuickTime movie, its streams as they are.

#include <string>

namespace pellix_bridge::media {

inline constexpr std::string_view unreadable_movie_message = "Pellix can't read video from that file. Try an MP4 or MOV.";
inline constexpr std::string_view not_copyable_message = "That video can't be copied as it is.";
inline constexpr std::string_view import_failed_prefix = "Import failed: ";

// {"durationMs": n}, the copy's length in whole milliseconds, or {"error": text}. The copy is
// written beside `dst` and renamed over it only when complete: after a failure nothing new is
// left and a file that was at `dst` is still there. Anything the movie reader does not open (no
// regular file, no movie, a still picture) or a movie without video is `unreadable_movie_message`;
// both paths are borrowed, NULL is an invalid path.
std::string import_movie_reply(const char* src, const char* dst);

} // namespace pellix_bridge::media
