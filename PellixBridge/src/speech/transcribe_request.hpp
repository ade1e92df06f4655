#pragma once

// The request of pellix_transcribe: {"path": text, "audioTrack": integer, "locale": text}; other
// keys are ignored.

#include <cstdint>
#include <optional>
#include <string>

namespace pellix_bridge::speech {

inline constexpr std::string_view invalid_request_message = "invalid transcription request";

struct TranscribeRequest {
    std::string path;
    // Any integer: an index that names no audio track is answered, not refused.
    std::int64_t audio_track = 0;
    std::string locale;

    friend bool operator==(const TranscribeRequest&, const TranscribeRequest&) = default;
};

// None when the text is no JSON object or a key is missing or of another type (an integer beyond
// 64 bits is out of every track list and read as the largest or smallest index).
std::optional<TranscribeRequest> read_transcribe_request(const char* text);

} // namespace pellix_bridge::speech
