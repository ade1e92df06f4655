// The body of a transcription job: every audio track of the recording's movie recognised, one
// after another, and the results stored only once all of them were.

// The bridge client first; see there.
#include "pellix_transcribe/service/bridge_api.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "pellix_core/domain/transcript.hpp"
#include "pellix_macos_bridge/analysis.hpp"
#include "pellix_macos_bridge/speech.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_storage/project/bundle_files.hpp"
#include "pellix_transcribe/captions/caption_cues.hpp"
#include "pellix_transcribe/captions/caption_files.hpp"
#include "pellix_transcribe/transcript/transcript_file.hpp"
#include "service/track_progress.hpp"
#include "service/transcription_worker.hpp"

namespace pellix_transcribe::service {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::transcript::CaptionTrack;
using pellix_core::domain::transcript::Speaker;
using pellix_core::domain::transcript::Transcript;
using pellix_core::domain::transcript::TranscriptSegment;
using pellix_core::domain::transcript::TranscriptWord;
namespace ffi = pellix_macos_bridge::ffi;
namespace app_event = pellix_core::events::app_event;

// Even an empty track takes some time to read, so none weighs less than a tenth of a second.
double counted_duration(double seconds)
{
    return seconds >= 0.1 ? seconds : 0.1;
}

// Seconds to whole milliseconds, halves away from zero; negative or not a number gives 0, and
// times past the 32-bit range saturate.
std::uint32_t milliseconds_of(double seconds)
{
    if (!(seconds > 0))
        return 0;
    const double milliseconds = std::round(seconds * 1000);
    if (milliseconds >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(milliseconds);
}

// The microphone is the one one-channel track; anything else (system audio, a track whose format
// the movie does not give) is the other side.
Speaker speaker_of(const ffi::AudioTrackInfo& track)
{
    return track.channels == 1 ? Speaker::You : Speaker::Others;
}

TranscriptSegment transcript_segment(const ffi::SpeechSegment& segment, Speaker speaker)
{
    TranscriptSegment converted{speaker, milliseconds_of(segment.start), milliseconds_of(segment.end), segment.text, {}};
    converted.words.reserve(segment.words.size());
    for (const ffi::SpeechWord& word : segment.words)
        converted.words.push_back(TranscriptWord{milliseconds_of(word.start), milliseconds_of(word.end), word.text});
    return converted;
}

struct RecognisedSpeech {
    // The locale the module reported for the last track.
    std::string locale;
    std::vector<TranscriptSegment> segments;
};

// Every track's speech, one track after another, with progress over all of them by their
// durations; segments in track order, then the module's order. Any track failing fails them all.
Result<RecognisedSpeech> recognise_tracks(const ffi::BridgeApi& api, const std::filesystem::path& movie,
    std::span<const ffi::AudioTrackInfo> tracks, const std::string& locale, const TrackProgress::Publish& publish)
{
    double total = 0;
    for (const ffi::AudioTrackInfo& track : tracks)
        total += counted_duration(track.duration);
    publish(0);
    RecognisedSpeech speech{locale, {}};
    double base = 0;
    for (std::uint32_t index = 0; index < tracks.size(); ++index) {
        const double weight = counted_duration(tracks[index].duration) / total;
        TrackProgress progress(base, weight, publish);
        auto result = PELLIX_TRY(ffi::transcribe_track(
            api, movie, index, locale, [&progress](double fraction) { progress.report(fraction); }));
        speech.locale = std::move(result.locale);
        for (const ffi::SpeechSegment& segment : result.segments)
            speech.segments.push_back(transcript_segment(segment, speaker_of(tracks[index])));
        base += weight;
    }
    return speech;
}

} // namespace

Result<void> TranscriptionWorker::transcribe_audio(const RecordingId& id, const std::string& locale)
{
    const auto meta = PELLIX_TRY(m_library->get(id));
    const std::filesystem::path bundle = meta.bundle_path.to_path();
    const std::filesystem::path movie = bundle / pellix_storage::project::screen_movie_file;
    const auto tracks = PELLIX_TRY(ffi::audio_tracks(m_api, movie));
    if (tracks.empty())
        return std::unexpected(CoreError::invalid_input("this recording has no audio"));
    RecognisedSpeech speech = PELLIX_TRY(recognise_tracks(m_api, movie, tracks, locale,
        [this, &id](float progress) { publish(app_event::TranscriptionProgress{id, progress}); }));
    // Stable, so that equal times keep track order, then the module's order.
    std::ranges::stable_sort(speech.segments, {}, [](const TranscriptSegment& segment) {
        return std::pair(segment.start_ms, segment.end_ms);
    });

    const Transcript transcript{std::move(speech.locale), pellix_core::time::UtcTime::now(), std::move(speech.segments)};
    // The locale names the caption files next; writing the transcript refuses one that is not a
    // language tag before anything is written.
    PELLIX_TRY(transcript::write_transcript(bundle, transcript));
    const CaptionTrack captions{transcript.locale, false, captions::build_caption_cues(transcript.segments)};
    PELLIX_TRY(captions::write_caption_files(bundle, captions));
    return m_library->set_transcript(id, transcript.plain_text());
}

} // namespace pellix_transcribe::service
