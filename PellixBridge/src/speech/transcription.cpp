/*
 * Takes a transcription from request to JSON reply. transcribe picks and loads the model, opens
 * the audio track and leaves the work to recognise_track, which pulls audio chunk by chunk, has it
 * cut into pieces and submits these to the decoders. Finished pieces pass through Collected, which
 * keeps their segments and moves the progress on. Errors travel back to the caller as Result
 * values.
 */
#include "speech/transcription.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "pellix_core/log/log.hpp"
#include "platform/ffmpeg/audio_reader.hpp"
#include "platform/ffmpeg/movie_file.hpp"
#include "speech/locale_match.hpp"
#include "speech/parallel_decoding.hpp"
#include "speech/recognizer.hpp"
#include "speech/speech_chunker.hpp"
#include "speech/speech_models.hpp"

namespace pellix_bridge::speech {
namespace {

namespace ffmpeg = platform::ffmpeg;
using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::json::Node;

constexpr std::string_view log_target = "pellix_bridge::speech";

Node word_node(const RecognizedWord& word)
{
    Node::Object members;
    members.emplace_back("start", Node::floating(word.start));
    members.emplace_back("end", Node::floating(word.end));
    members.emplace_back("text", Node(word.text));
    return Node(std::move(members));
}

Node segment_node(const RecognizedSegment& segment)
{
    Node::Array words;
    for (const RecognizedWord& word : segment.words)
        words.push_back(word_node(word));
    Node::Object members;
    members.emplace_back("start", Node::floating(segment.start));
    members.emplace_back("end", Node::floating(segment.end));
    members.emplace_back("text", Node(segment.text));
    members.emplace_back("words", Node(std::move(words)));
    return Node(std::move(members));
}

// The cast keeps the division in floating point: at 16 kHz, sample 24000 is 1.5 seconds.
double seconds_of(std::int64_t sample)
{
    return static_cast<double>(sample) / speech_sample_rate;
}

// Collects decoded pieces in time order and reports how far the track is done.
class Collected {
public:
    Collected(ProgressReport& progress, double duration)
        : m_progress(progress)
        , m_duration(duration)
    {
    }

    void add(std::vector<DecodedPiece> pieces)
    {
        for (DecodedPiece& piece : pieces) {
            // A piece in which nothing was recognised has no segment, yet its end still moves the
            // progress on.
            if (piece.segment)
                m_segments.push_back(std::move(*piece.segment));
            m_progress.advance(seconds_of(piece.end_sample), m_duration);
        }
    }

    // Audio read with no piece waiting for a decoder is done too, quiet stretches included.
    void read_up_to(double seconds) { m_progress.advance(seconds, m_duration); }

    std::vector<RecognizedSegment>& segments() { return m_segments; }

private:
    // Held by reference, so the report must outlive this object.
    ProgressReport& m_progress;
    double m_duration;
    std::vector<RecognizedSegment> m_segments;
};

// Moves each piece into the decoding and stops at the first error. The vector is cleared
// afterwards because its elements are moved from and must not be submitted again; one vector thus
// serves the whole track.
Result<void> submit_all(ParallelDecoding& decoding, std::vector<SpeechChunk>& pieces)
{
    for (SpeechChunk& piece : pieces)
        PELLIX_TRY(decoding.submit(std::move(piece)));
    pieces.clear();
    return {};
}

// Each round reads a chunk, submits the pieces it completed and collects what the decoders have
// ready, so results are gathered while the audio is still being read. The tail of the track is
// handled after the loop.
Result<std::vector<RecognizedSegment>> recognise_track(
    ffmpeg::AudioReader& reader, double duration, Recognizer first, const SpeechModel& model, ProgressReport& progress)
{
    ParallelDecoding decoding(model, std::move(first), decoder_limit());
    Collected collected(progress, duration);
    std::optional<SpeechChunker> chunker;
    std::vector<SpeechChunk> pieces;
    while (true) {
        const std::optional<ffmpeg::AudioChunk> chunk = PELLIX_TRY(reader.next());
        if (!chunk)
            break;
        // The chunker needs the sample at which the audio begins, known only from the first chunk:
        // a start of 0.5 seconds at 16 kHz gives sample 8000. Rounding avoids losing a sample when
        // the product falls just below a whole number.
        if (!chunker)
            chunker.emplace(static_cast<std::int64_t>(std::llround(chunk->start_seconds * speech_sample_rate)));
        chunker->feed(chunk->samples<std::int16_t>(), pieces);
        PELLIX_TRY(submit_all(decoding, pieces));
        std::vector<DecodedPiece> ready = PELLIX_TRY(decoding.take_ready());
        collected.add(std::move(ready));
        // Tested after the ready pieces are collected. While a piece is still with a decoder,
        // reporting the end of this chunk would put the progress ahead of the work. A chunk
        // starting at 2.0 seconds with 1600 frames at 16 kHz ends at 2.1.
        if (decoding.idle())
            collected.read_up_to(chunk->start_seconds + static_cast<double>(chunk->frames) / speech_sample_rate);
    }
    // A track that gave no audio has no chunker and ends with no segments. Otherwise finish hands
    // over what the chunker still holds, which has to be submitted before decoding.finish below.
    if (chunker) {
        chunker->finish(pieces);
        PELLIX_TRY(submit_all(decoding, pieces));
    }
    std::vector<DecodedPiece> rest = PELLIX_TRY(decoding.finish());
    collected.add(std::move(rest));
    // segments() returns a reference, so without the move the whole list would be copied.
    return std::move(collected.segments());
}

} // namespace

Node transcription_reply(std::string_view locale, const std::vector<RecognizedSegment>& segments)
{
    Node::Array list;
    for (const RecognizedSegment& segment : segments)
        list.push_back(segment_node(segment));
    Node::Object members;
    members.emplace_back("locale", Node(locale));
    members.emplace_back("segments", Node(std::move(list)));
    return Node(std::move(members));
}

Result<Node> transcribe(const TranscribeRequest& request, ProgressReport& progress)
{
    const std::vector<SpeechModel> models = installed_models(speech_model_root());
    std::vector<std::string> locales;
    for (const SpeechModel& model : models)
        locales.push_back(model.locale);
    // The match may differ in spelling from the request; the reply carries the installed form,
    // while the error below quotes the requested one.
    const std::optional<std::string> locale = equivalent_locale(request.locale, locales);
    if (!locale)
        return std::unexpected(
            CoreError::platform(fmt::format("On-device transcription does not support {} yet.", request.locale)));
    // The dereference relies on equivalent_locale returning an entry of the list it was given. The
    // reference points into models, which must therefore stay unchanged until the track is done.
    const SpeechModel& model = *std::ranges::find(models, *locale, &SpeechModel::locale);
    Recognizer first = PELLIX_TRY(Recognizer::load(model));

    ffmpeg::MovieFile movie = PELLIX_TRY(ffmpeg::MovieFile::open(request.path));
    const auto streams = movie.audio_streams();
    // With two streams, indexes 0 and 1 pass, while 2 and -1 are answered here.
    if (request.audio_track < 0 || static_cast<std::uint64_t>(request.audio_track) >= streams.size()) {
        // Answered as a track without speech, but a back end asking for a track the movie lacks
        // has lost count of its tracks, which should not go unseen.
        pellix_core::log::warn(log_target, "transcription asked for an audio track the movie does not have",
            {{"track", std::to_string(request.audio_track)}, {"tracks", std::to_string(streams.size())}});
        return transcription_reply(*locale, {});
    }
    const auto index = static_cast<std::size_t>(request.audio_track);
    // Read out now, as the movie is moved into the reader next.
    const double duration = streams[index].duration_seconds;
    ffmpeg::AudioReader reader = PELLIX_TRY(ffmpeg::AudioReader::open(
        std::move(movie), index, ffmpeg::AudioFormat{speech_sample_rate, 1, ffmpeg::SampleFormat::S16}));

    const std::vector<RecognizedSegment> segments
        = PELLIX_TRY(recognise_track(reader, duration, std::move(first), model, progress));
    // The last position reported need not equal the duration the stream states, so the end is
    // reported separately.
    progress.complete();
    return transcription_reply(*locale, segments);
}

} // namespace pellix_bridge::speech
