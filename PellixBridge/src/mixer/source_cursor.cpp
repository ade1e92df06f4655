/*
 * Serves runs of frames from a forward-only decoder by holding one decoded chunk and copying from
 * it. read starts from silence, then moves through gaps and the held chunk, calling decode_next
 * when it needs more. Going back beyond the held chunk costs a restart, which decodes again from
 * the beginning.
 */
#include "mixer/source_cursor.hpp"

#include <algorithm>
#include <cmath>

#include "mixer/audio_source.hpp"

namespace pellix_bridge::mixer {
namespace {

using pellix_core::Result;
using platform::ffmpeg::AudioReader;
using platform::ffmpeg::MovieFile;

Result<AudioReader> reader_of(MovieFile file, std::size_t audio_index)
{
    return AudioReader::open(std::move(file), audio_index, {.sample_rate = mix_rate, .channels = mix_channels});
}

bool is_mono(const MovieFile& file, std::size_t audio_index)
{
    const auto streams = file.audio_streams();
    // An index past the last stream counts as not mono instead of failing here.
    return audio_index < streams.size() && streams[audio_index].channels == 1;
}

} // namespace

Result<SourceCursor> SourceCursor::open(const TrackFile& track)
{
    auto file = PELLIX_TRY(MovieFile::open_sound(track.path));
    // Asked before the file is moved into the reader, which is set to give mix_channels whatever
    // the stream has.
    const bool mono = is_mono(file, track.audio_index);
    auto reader = PELLIX_TRY(reader_of(std::move(file), track.audio_index));
    return SourceCursor(track, std::move(reader), mono);
}

Result<void> SourceCursor::restart()
{
    auto file = PELLIX_TRY(MovieFile::open_sound(m_track.path));
    m_reader = PELLIX_TRY(reader_of(std::move(file), m_track.audio_index));
    m_chunk.clear();
    // With this false, read ignores the old m_chunk_start until a new chunk is decoded.
    m_decoded_any = false;
    m_first_chunk = true;
    m_ended = false;
    return {};
}

Result<void> SourceCursor::decode_next()
{
    const auto chunk = PELLIX_TRY(m_reader.next());
    if (!chunk) {
        // The last chunk stays in place, so later reads can still copy from it.
        m_ended = true;
        return {};
    }
    // True only for the first chunk since the file was opened; read needs this to tell leading
    // silence from sound already passed.
    m_first_chunk = !m_decoded_any;
    m_decoded_any = true;
    const auto samples = chunk->samples<float>();
    m_chunk.assign(samples.begin(), samples.end());
    // A chunk starting at 0.5 s begins at frame 24000.
    m_chunk_start = std::llround(chunk->start_seconds * mix_rate);
    return {};
}

Result<void> SourceCursor::read(std::int64_t first, std::span<float> interleaved)
{
    std::ranges::fill(interleaved, 0.0f);
    // What lies before the first chunk is silence; before any later one it is decoded already.
    if (m_decoded_any && !m_first_chunk && first < m_chunk_start)
        PELLIX_TRY(restart());
    const auto end = first + static_cast<std::int64_t>(interleaved.size() / mix_channels);
    std::int64_t position = first;
    while (position < end) {
        const auto chunk_end = m_chunk_start + static_cast<std::int64_t>(m_chunk.size() / mix_channels);
        if (m_decoded_any && position < m_chunk_start) {
            // For 300 frames from 900 with a chunk starting at 1000, position jumps to 1000 and
            // the first 100 frames stay silent.
            position = std::min(end, m_chunk_start);
            continue;
        }
        if (m_decoded_any && position < chunk_end) {
            const auto until = std::min(end, chunk_end);
            std::copy(m_chunk.begin() + (position - m_chunk_start) * mix_channels,
                m_chunk.begin() + (until - m_chunk_start) * mix_channels,
                interleaved.begin() + (position - first) * mix_channels);
            position = until;
            continue;
        }
        // Tested only after the held chunk is used up; what remains keeps the zeros from the fill.
        if (m_ended)
            break;
        PELLIX_TRY(decode_next());
    }
    return {};
}

} // namespace pellix_bridge::mixer
