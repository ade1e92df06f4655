/*
 * Plays a music file as an endless loop of interleaved frames. Opening decodes up to the needed
 * frames once, which fixes the length of a pass and proves that much readable, and keeps the
 * samples if they fit in memory. Reading then copies either from the kept samples or from a reader
 * that is opened again for each pass. Both ways share the position within the pass, which returns
 * to zero at its end.
 */
#include "mixer/music_loop.hpp"

#include <algorithm>

#include "mixer/audio_source.hpp"

namespace pellix_bridge::mixer {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using platform::ffmpeg::AudioReader;
using platform::ffmpeg::MovieFile;

Result<AudioReader> open_reader(const std::filesystem::path& path)
{
    auto file = PELLIX_TRY(MovieFile::open_sound(path));
    if (file.audio_streams().empty())
        return std::unexpected(CoreError::platform("no sound in the file"));
    return AudioReader::open(std::move(file), 0, {.sample_rate = mix_rate, .channels = mix_channels});
}

} // namespace

Result<std::optional<MusicLoop>> MusicLoop::open(
    const std::filesystem::path& path, std::uint64_t frames_needed, std::uint64_t memory_frames)
{
    auto reader = PELLIX_TRY(open_reader(path));
    std::uint64_t length = 0;
    std::vector<float> kept;
    bool keep = true;
    // Decoding stops at the frames needed, so a longer file gets a pass of just that length.
    while (length < frames_needed) {
        const auto chunk = PELLIX_TRY(reader.next());
        if (!chunk)
            break;
        // Cuts the last chunk: with 47,500 of 48,000 frames counted, a chunk of 1024 adds 500.
        const auto frames = std::min<std::uint64_t>(chunk->frames, frames_needed - length);
        length += frames;
        // Once the limit is passed this stays false, while counting and checking go on.
        keep = keep && length <= memory_frames;
        if (keep) {
            const auto samples = chunk->samples<float>().first(frames * mix_channels);
            kept.insert(kept.end(), samples.begin(), samples.end());
        }
    }
    if (length == 0)
        return std::nullopt;
    if (!keep)
        kept = {};
    return MusicLoop(path, length, std::move(kept));
}

Result<void> MusicLoop::refill()
{
    // There is no reader before the first streamed read or after a finished pass, so opening one
    // here starts the file from its beginning.
    if (!m_reader)
        m_reader = PELLIX_TRY(open_reader(m_path));
    const auto chunk = PELLIX_TRY(m_reader->next());
    // The file changed under us since it was checked: its sound no longer lasts a whole pass.
    if (!chunk)
        return std::unexpected(CoreError::platform("the music file ended early"));
    const auto samples = chunk->samples<float>();
    m_pending.assign(samples.begin(), samples.end());
    m_pending_offset = 0;
    return {};
}

Result<void> MusicLoop::read(std::span<float> interleaved)
{
    std::size_t done = 0;
    const std::size_t wanted = interleaved.size() / mix_channels;
    while (done < wanted) {
        // A copy never crosses the end of a pass; a request that does is filled by several rounds
        // of this loop.
        const auto pass_left = static_cast<std::size_t>(std::min<std::uint64_t>(m_length - m_position, wanted - done));
        std::size_t taken = pass_left;
        if (!m_kept.empty()) {
            std::copy_n(m_kept.begin() + static_cast<std::ptrdiff_t>(m_position * mix_channels), taken * mix_channels,
                interleaved.begin() + static_cast<std::ptrdiff_t>(done * mix_channels));
        } else {
            if (m_pending_offset == m_pending.size())
                PELLIX_TRY(refill());
            // Rarely the whole request: a refill holds one decoded chunk, and the loop comes back
            // for the next.
            taken = std::min(taken, (m_pending.size() - m_pending_offset) / mix_channels);
            std::copy_n(m_pending.begin() + static_cast<std::ptrdiff_t>(m_pending_offset), taken * mix_channels,
                interleaved.begin() + static_cast<std::ptrdiff_t>(done * mix_channels));
            m_pending_offset += taken * mix_channels;
        }
        done += taken;
        m_position += taken;
        // Dropping the reader makes the next pass start over. Samples pending beyond the pass
        // length are thrown away, as the opening pass did not count them. For music kept in memory
        // only the position matters here.
        if (m_position == m_length) {
            m_position = 0;
            m_reader.reset();
            m_pending.clear();
            m_pending_offset = 0;
        }
    }
    return {};
}

} // namespace pellix_bridge::mixer
