#pragma once

// What was said in a recording, the captions made from it, and the library's search results over
// it. All times are milliseconds from the start of the recording. The transcription service owns
// the files these records are kept in ("transcript.json" and the caption files).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/result.hpp"
#include "pellix_core/time/utc_time.hpp"

namespace pellix_core::domain::transcript {

// A library search result with a snippet of matching transcript text; no snippet for a recording
// that matched by its title only.
struct SearchHit {
    recording::RecordingMeta recording;
    std::optional<std::string> snippet;

    friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

// Who is speaking, derived from the track: the mic is you, system audio is everyone else (call
// participants, or the computer in screen recordings).
enum class Speaker { You, Others };

struct TranscriptWord {
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;
    std::string text;

    friend bool operator==(const TranscriptWord&, const TranscriptWord&) = default;
};

// A segment read without words gets none; it is still written with an empty list.
struct TranscriptSegment {
    Speaker speaker = Speaker::You;
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;
    std::string text;
    std::vector<TranscriptWord> words;

    friend bool operator==(const TranscriptSegment&, const TranscriptSegment&) = default;
};

struct Transcript {
    // BCP-47 locale the speech was recognised in, e.g. `en-US`.
    std::string locale;
    time::UtcTime created_at;
    // Sorted by start time; segments from both speakers may overlap.
    std::vector<TranscriptSegment> segments;

    // The segments' texts in list order, joined by single blanks: what the library's full-text
    // search indexes. Empty for no segments; segments with empty texts still get their blank.
    std::string plain_text() const;

    friend bool operator==(const Transcript&, const Transcript&) = default;
};

struct CaptionCue {
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;
    Speaker speaker = Speaker::You;
    std::string text;

    friend bool operator==(const CaptionCue&, const CaptionCue&) = default;
};

// Captions for one language, original or translated. A translated track names the language it
// was translated into.
struct CaptionTrack {
    std::string language;
    bool is_translation = false;
    std::vector<CaptionCue> cues;

    friend bool operator==(const CaptionTrack&, const CaptionTrack&) = default;
};

// Whether this machine can translate from one language into another. Only ever read from the
// native module's answer; the web interface never sees it.
enum class TranslationStatus {
    // The pair can be translated now.
    Installed,
    // The pair can be translated once its language data is downloaded.
    Supported,
    Unsupported,
};

// Reads the native module's answer about one language pair, {"status": "installed"} and the like.
// An answer {"error": text} is the platform error with that text; an unknown status name, or an
// answer that is not JSON, is a serialization error.
Result<TranslationStatus> read_translation_status(std::string_view reply);

} // namespace pellix_core::domain::transcript
