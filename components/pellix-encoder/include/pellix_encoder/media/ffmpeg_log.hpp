#pragma once

// FFmpeg and its encoders write their own messages ("x264 [info]: profile High …") to standard
// error unless told otherwise. Routed, they become records of our log under the target "ffmpeg":
// errors and warnings as warnings (what failed reaches the caller as an error value anyway), the
// encoders' chatter as debug records, anything more verbose not at all.

namespace pellix_encoder::media {

// Installs the routing for the whole process; later calls do nothing. The writer, the probe and
// the thumbnail call it before they use FFmpeg.
void route_ffmpeg_log();

} // namespace pellix_encoder::media
