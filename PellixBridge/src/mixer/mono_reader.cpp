#include "mixer/mono_reader.hpp"

#include <algorithm>

#include "platform/ffmpeg/movie_file.hpp"

namespace pellix_bridge::mixer {

namespace ffmpeg = platform::ffmpeg;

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
    while (m_buffer.size() < count && !m_ended) {
        auto chunk = PELLIX_TRY(m_reader.next());
        if (!chunk) {
            m_ended = true;
            break;
        }
        auto samples = chunk->samples<float>();
        m_buffer.insert(m_buffer.end(), samples.begin(), samples.end());
    }
    auto taken = std::min(count, m_buffer.size());
    std::vector<float> block(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(taken));
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(taken));
    return block;
}

} // namespace pellix_bridge::mixer
