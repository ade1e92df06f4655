#pragma once

// One recorded track read at 48 kHz stereo by source frame: any run of frames on the track's own
// timeline, silence where the track has no sound (before its first sample, after its end). Reads
// go forward through the decoder; a run that starts before what was already decoded opens the
// file again from the start.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mixer/mic_slots.hpp"
#include "pellix_core/result.hpp"
#include "platform/ffmpeg/audio_reader.hpp"

namespace pellix_bridge::mixer {

class SourceCursor {
public:
    // Opens the track (a movie or a sound file, see MovieFile::open_sound); its failure is passed on.
    [[nodiscard]] static pellix_core::Result<SourceCursor> open(const TrackFile& track);

    SourceCursor(SourceCursor&&) noexcept = default;
    SourceCursor& operator=(SourceCursor&&) noexcept = default;

    // Whether the track's stream is mono, so that both channels of every frame are the same.
    bool mono() const { return m_mono; }

    // Fills `interleaved` with the frames from `first` on. A decoding failure is passed on.
    [[nodiscard]] pellix_core::Result<void> read(std::int64_t first, std::span<float> interleaved);

private:
    SourceCursor(TrackFile track, platform::ffmpeg::AudioReader reader, bool mono)
        : m_track(std::move(track))
        , m_reader(std::move(reader))
        , m_mono(mono)
    {
    }

    [[nodiscard]] pellix_core::Result<void> restart();
    [[nodiscard]] pellix_core::Result<void> decode_next();

    TrackFile m_track;
    platform::ffmpeg::AudioReader m_reader;
    // The last decoded chunk, interleaved, and the source frame of its first sample.
    std::vector<float> m_chunk;
    std::int64_t m_chunk_start = 0;
    bool m_decoded_any = false;
    bool m_first_chunk = true;
    bool m_ended = false;
    bool m_mono = false;
};

} // namespace pellix_bridge::mixer
