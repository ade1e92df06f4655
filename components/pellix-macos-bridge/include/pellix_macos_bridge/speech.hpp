#pragma once

// Speech recognition in the module: the locales it can transcribe and the transcription of one
// audio track of a movie, with word times. A transcription blocks its thread for as long as the
// module decodes (minutes for a long recording).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/callbacks.hpp"
#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_macos_bridge::ffi {

// Times are seconds from the start of the movie.
struct SpeechWord {
    double start = 0;
    double end = 0;
    std::string text;

    friend bool operator==(const SpeechWord&, const SpeechWord&) = default;
};

// A segment the module sent without words has none.
struct SpeechSegment {
    double start = 0;
    double end = 0;
    std::string text;
    std::vector<SpeechWord> words;

    friend bool operator==(const SpeechSegment&, const SpeechSegment&) = default;
};

struct SpeechResult {
    // The locale the module transcribed in, which may differ from the one asked for.
    std::string locale;
    std::vector<SpeechSegment> segments;

    friend bool operator==(const SpeechResult&, const SpeechResult&) = default;
};

// Locale identifiers, each list in ascending order.
struct SpeechLocales {
    std::vector<std::string> supported;
    std::vector<std::string> installed;

    friend bool operator==(const SpeechLocales&, const SpeechLocales&) = default;
};

pellix_core::Result<SpeechLocales> speech_locales(const BridgeApi& api);

// Transcribes the audio track at `track` (among the movie's audio tracks) in `locale`.
// `on_progress` is borrowed for the call and runs on a module thread with fractions from 0 to 1;
// an empty one is not called. A path that is not UTF-8 could only reach the module as another
// name, so it is InvalidInput "the movie's path is not UTF-8", without asking the module; a module
// error object is Platform with its text ("invalid transcription request", "On-device
// transcription does not support … yet.").
pellix_core::Result<SpeechResult> transcribe_track(const BridgeApi& api, const std::filesystem::path& movie,
    std::uint32_t track, const std::string& locale, const ProgressFn& on_progress);

} // namespace pellix_macos_bridge::ffi
