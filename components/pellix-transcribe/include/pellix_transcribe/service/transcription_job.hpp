#pragma once

// The work the transcription worker is given, one job at a time, in the order it was handed over.

#include <string>
#include <variant>
#include <vector>

#include "pellix_core/domain/recording.hpp"

namespace pellix_transcribe::service {

using pellix_core::domain::recording::RecordingId;

namespace transcription_job {

// Recognise the recording's speech in `locale` ("en-US"); once that succeeded, translate its
// captions into each of `targets`, in list order, before any other job runs.
struct Transcribe {
    RecordingId id;
    std::string locale;
    std::vector<std::string> targets;
    friend bool operator==(const Transcribe&, const Transcribe&) = default;
};

// Translate the recording's captions into `language` ("fr").
struct Translate {
    RecordingId id;
    std::string language;
    friend bool operator==(const Translate&, const Translate&) = default;
};

} // namespace transcription_job

using TranscriptionJob = std::variant<transcription_job::Transcribe, transcription_job::Translate>;

} // namespace pellix_transcribe::service
