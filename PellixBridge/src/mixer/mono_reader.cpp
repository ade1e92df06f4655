/*
 * Turns decoded chunks of arbitrary size into blocks of the size asked for, through a buffer and
 * an offset to its first unread sample. Decoding goes on just until the buffer covers the request
 * or the track ends.
 */
#include "mixer/mono_reader.hpp"

#include <algorithm>

#include "platform/ffmpeg/movie_file.hpp"

namespace pellix_bridge::mixer {

namespace ffmpeg = platform::ffmpeg;

// The delay needs no code of its own in read(), because its zeros are handed out like decoded
// samples.
MonoReader::MonoReader(ffmpeg::AudioReader reader, std::size_t delay)
    : m_reader(std::move(reader))
    , m_buffer(delay, 0.0f)
{
}

pellix_core::Result<MonoReader> MonoReader::open(const TrackFile& track, std::size_t delay)
{
    auto movie = PELLIX_TRY(ffmpeg::MovieFile::open_sound(track.path));
    auto reader = PELLIX_TRY(ffmpeg::AudioReader::open(
        std::move(movie), track.audio_index, {mono_rate, 1, ffmpeg::SampleFormat::F32}));
    return MonoReader(std::move(reader), delay);
}

pellix_core::Result<std::vector<float>> MonoReader::read(std::size_t count)
{
    while (m_buffer.size() - m_offset < count && !m_ended) {
        auto chunk = PELLIX_TRY(m_reader.next());
        if (!chunk) {
            // Remembered so that later reads drain the buffer without asking the reader again.
            m_ended = true;
            break;
        }
        // What was handed out goes before more is kept, so that the buffer holds about one
        // block and a chunk, however large the file's frames.
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_offset));
        m_offset = 0;
        auto samples = chunk->samples<float>();
        m_buffer.insert(m_buffer.end(), samples.begin(), samples.end());
    }
    const auto first = m_buffer.begin() + static_cast<std::ptrdiff_t>(m_offset);
    // With 1000 samples left at the end and 48,000 asked for, the block has 1000 and the next one
    // is empty.
    const auto taken = std::min(count, m_buffer.size() - m_offset);
    std::vector<float> block(first, first + static_cast<std::ptrdiff_t>(taken));
    m_offset += taken;
    return block;
}

} // namespace pellix_bridge::mixer
