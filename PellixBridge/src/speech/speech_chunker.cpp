/*
 * Splits samples into 10 ms frames, rates each as speech or quiet against a moving noise floor,
 * and gathers them into an open piece. Samples, loudness and speech flags are kept in step and
 * always trimmed from the front together, with m_first_sample moved on by the same amount, so
 * pieces keep their place on the timeline. Feed the audio in order, then call finish once.
 */
#include "speech/speech_chunker.hpp"

#include <algorithm>
#include <cmath>

namespace pellix_bridge::speech {
namespace {

constexpr std::chrono::milliseconds frame_duration{10};
constexpr double silent_db = -120.0;

// Rounds down but never below one frame: 300 ms is 30 frames, 5 ms is 1.
std::size_t frames_in(std::chrono::milliseconds duration)
{
    return static_cast<std::size_t>(std::max<std::int64_t>(1, duration / frame_duration));
}

// Mean power relative to full scale: a steady amplitude of 328 is about -40 dB. An all-zero frame
// takes the lowest value, as its logarithm would be minus infinity.
double loudness_db(std::span<const std::int16_t> frame)
{
    double sum = 0;
    for (std::int16_t sample : frame)
        sum += static_cast<double>(sample) * sample;
    const double mean_square = sum / (static_cast<double>(frame.size()) * 32768.0 * 32768.0);
    return mean_square > 0 ? std::max(silent_db, 10.0 * std::log10(mean_square)) : silent_db;
}

} // namespace

// Padding is held to half a pause, so the quiet that ends a piece covers its tail and the next
// one's lead-in: 30 frames give 15 each. The longest piece is at least two pauses long.
SpeechChunker::SpeechChunker(std::int64_t first_sample, ChunkerSettings settings)
    : m_settings(settings)
    , m_frame_length(static_cast<std::size_t>(speech_sample_rate * frame_duration.count() / 1000))
    , m_pause_frames(frames_in(settings.min_pause))
    , m_padding_frames(std::min(frames_in(settings.padding), frames_in(settings.min_pause) / 2))
    , m_longest_frames(std::max(frames_in(settings.longest_chunk), 2 * frames_in(settings.min_pause)))
    , m_least_speech_frames(frames_in(settings.least_speech))
    , m_floor_frames(frames_in(settings.floor_window))
    , m_first_sample(first_sample)
{
    // Until the detector has heard a few seconds it cannot know the room's quiet; it assumes the
    // quietest level it accepts, so speech from the very first sample is not taken for the floor.
    m_floor.emplace_back(0, settings.absolute_floor_db);
}

void SpeechChunker::feed(std::span<const std::int16_t> samples, std::vector<SpeechChunk>& done)
{
    while (!samples.empty()) {
        // Whole frames are read straight from the input when nothing is left over. Feeding 400
        // samples takes two frames of 160 and keeps 80, which the next call fills up first.
        if (m_partial_frame.empty() && samples.size() >= m_frame_length) {
            take_frame(samples.first(m_frame_length), done);
            samples = samples.subspan(m_frame_length);
            continue;
        }
        const std::size_t wanted = std::min(m_frame_length - m_partial_frame.size(), samples.size());
        m_partial_frame.insert(m_partial_frame.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(wanted));
        samples = samples.subspan(wanted);
        if (m_partial_frame.size() == m_frame_length) {
            take_frame(m_partial_frame, done);
            m_partial_frame.clear();
        }
    }
}

// The last frame may be shorter than the others, which can leave m_samples out of step with the
// frame count, so no more audio may follow.
void SpeechChunker::finish(std::vector<SpeechChunk>& done)
{
    if (!m_partial_frame.empty()) {
        take_frame(m_partial_frame, done);
        m_partial_frame.clear();
    }
    if (m_speech_frames == 0)
        return;
    const std::size_t frames = m_frame_db.size();
    const std::size_t last_speech = frames - m_quiet_run;
    // With 100 frames and the last 20 quiet, the piece ends at 95; with only 5 quiet, it ends at
    // 100.
    close_piece(std::min(frames, last_speech + m_padding_frames), done);
}

// The deque rises in loudness from front to back, so its front is the window's minimum. Entries at
// least as loud as the new frame are dropped, since they would leave the window sooner and can no
// longer be the minimum.
double SpeechChunker::noise_floor(double frame_db)
{
    const std::int64_t index = m_frames_seen++;
    while (!m_floor.empty() && m_floor.back().second >= frame_db)
        m_floor.pop_back();
    m_floor.emplace_back(index, frame_db);
    // With a window of 300 frames, frame 300 pushes out index 0, the starting value from the
    // constructor included.
    while (m_floor.front().first <= index - static_cast<std::int64_t>(m_floor_frames))
        m_floor.pop_front();
    return m_floor.front().second;
}

void SpeechChunker::take_frame(std::span<const std::int16_t> frame, std::vector<SpeechChunk>& done)
{
    const double db = loudness_db(frame);
    // A floor of -50 dB gives a threshold of -38; a floor of -90 would give -78 and is raised to
    // -65. A sound held at one level for the whole window becomes the floor and stops counting as
    // speech.
    const double threshold = std::max(noise_floor(db) + m_settings.margin_db, m_settings.absolute_floor_db);
    const bool speech = db > threshold;

    m_samples.insert(m_samples.end(), frame.begin(), frame.end());
    m_frame_db.push_back(db);
    m_frame_speech.push_back(speech);
    if (speech) {
        ++m_speech_frames;
        m_quiet_run = 0;
    } else {
        ++m_quiet_run;
    }

    const std::size_t frames = m_frame_db.size();
    if (m_speech_frames == 0) {
        keep_lead_in();
    } else if (m_quiet_run >= m_pause_frames) {
        // The pause is at least twice the padding, so this end lies within the gathered frames and
        // the rest of the quiet leads into the next piece.
        const std::size_t after_speech = frames - m_quiet_run;
        close_piece(after_speech + m_padding_frames, done);
        keep_lead_in();
    } else if (frames >= m_longest_frames) {
        // No pause for a long while: cut where the later half is quietest, the likeliest place
        // between two words.
        auto later_half = m_frame_db.begin() + static_cast<std::ptrdiff_t>(frames / 2);
        const auto quietest = std::min_element(later_half, m_frame_db.end());
        // At 2000 frames the cut falls between 1000 and 1999, and the quietest frame opens the
        // next piece.
        close_piece(static_cast<std::size_t>(quietest - m_frame_db.begin()), done);
    }
}

// Removes the first end_frame frames whether or not they become a chunk, so a click that is too
// short is dropped without shifting later times.
void SpeechChunker::close_piece(std::size_t end_frame, std::vector<SpeechChunk>& done)
{
    const auto frames = static_cast<std::ptrdiff_t>(end_frame);
    const auto speech_in_piece = static_cast<std::size_t>(
        std::count(m_frame_speech.begin(), m_frame_speech.begin() + frames, true));
    // The final frame may be short, so the piece ends where its samples do.
    const std::size_t sample_count = std::min(m_samples.size(), end_frame * m_frame_length);
    if (speech_in_piece >= m_least_speech_frames) {
        SpeechChunk chunk;
        chunk.first_sample = m_first_sample;
        chunk.samples.assign(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(sample_count));
        done.push_back(std::move(chunk));
    }
    m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(sample_count));
    m_frame_db.erase(m_frame_db.begin(), m_frame_db.begin() + frames);
    m_frame_speech.erase(m_frame_speech.begin(), m_frame_speech.begin() + frames);
    m_first_sample += static_cast<std::int64_t>(sample_count);

    // A cut at the quietest frame can leave speech behind, so both counts are taken afresh from
    // the remaining flags. Without speech the quiet run is all of them.
    m_speech_frames = static_cast<std::size_t>(std::ranges::count(m_frame_speech, true));
    auto last_speech = std::find(m_frame_speech.rbegin(), m_frame_speech.rend(), true);
    m_quiet_run = static_cast<std::size_t>(last_speech - m_frame_speech.rbegin());
}

void SpeechChunker::keep_lead_in()
{
    // Before any speech only the last padding of quiet is kept, to lead into the next word.
    if (m_speech_frames != 0 || m_frame_db.size() <= m_padding_frames)
        return;
    // m_quiet_run is left as it is and may exceed the frames kept; it is read only once there is
    // speech, and the first speech frame sets it to zero.
    const std::size_t dropped = m_frame_db.size() - m_padding_frames;
    const auto frames = static_cast<std::ptrdiff_t>(dropped);
    const std::size_t sample_count = dropped * m_frame_length;
    m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(sample_count));
    m_frame_db.erase(m_frame_db.begin(), m_frame_db.begin() + frames);
    m_frame_speech.erase(m_frame_speech.begin(), m_frame_speech.begin() + frames);
    m_first_sample += static_cast<std::int64_t>(sample_count);
}

} // namespace pellix_bridge::speech
