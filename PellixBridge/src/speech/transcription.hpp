#pragma once

// The whole transcription of one audio track of a movie, as pellix_transcribe answers it.

#include "pellix_core/json/node.hpp"
#include "pellix_core/result.hpp"
#include "speech/progress_report.hpp"
#include "speech/recognized_speech.hpp"
#include "speech/transcribe_request.hpp"

namespace pellix_bridge::speech {

// The locale is resolved first ("On-device transcription does not support {} yet."), the model
// loaded, then the movie opened; an audio track index the movie does not have answers the locale
// with no segments (and a warning in the log). The track is decoded to 16 kHz mono, cut at its
// pauses and each piece recognised, on parallel decoders when it is long; segments and progress
// come in time order, progress ending with exactly 1.0 before this returns.
[[nodiscard]] pellix_core::Result<pellix_core::json::Node> transcribe(
    const TranscribeRequest& request, ProgressReport& progress);

// The reply {"locale", "segments"} of recognised segments.
pellix_core::json::Node transcription_reply(std::string_view locale, const std::vector<RecognizedSegment>& segments);

} // namespace pellix_bridge::speech
