#pragma once

// The audio tracks of a movie as the back end lists them: channels and duration of each.

#include <string>

namespace pellix_bridge::media {

// {"tracks":[{"channels":n,"duration":seconds}]} in the movie's track order (channels 0 when the
// file does not say; [] for a movie without audio), or {"error": text} for a path that is no
// readable movie. `path` is borrowed; NULL is an invalid path.
std::string audio_tracks_reply(const char* path);

} // namespace pellix_bridge::media
