#pragma once

// One audio track of a recording's movie alone, for players that play only one track of a file.

#include <cstdint>
#include <string>

namespace pellix_bridge::media {

// {"copied": true} once audio track `track` of the movie at `src` (in the movie's track order) is
// at `dst`, its packets unchanged in an MPEG-4 file; {"copied": false} when the movie has no such
// track (nothing written); or {"error": text}. The file is written beside `dst` and renamed over
// it only when complete. Both paths are borrowed; NULL is an invalid path.
std::string audio_track_copy_reply(const char* src, const char* dst, std::int32_t track);

} // namespace pellix_bridge::media
