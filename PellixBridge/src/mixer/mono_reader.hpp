#pragma once

// One pass over an audio track of a movie as mono 48 kHz 32-bit floats (channels averaged), in
// blocks of the caller's size, optionally after a number of leading zeros.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "mixer/mic_slots.hpp"
#include "pellix_core/result.hpp"
#include "platform/ffmpeg/audio_reader.hpp"

namespace pellix_bridge::mixer {

inline constexpr int mono_rate = 48'000;

class MonoReader {
public:
    // A movie or a sound file (the stages' own); fails with the movie reader's error for a file or
    // track it cannot read.
    [[nodiscard]] static pellix_core::Result<MonoReader> open(const TrackFile& track, std::size_t delay = 0);

    // The next `count` samples; fewer only at the end of the track, none after it. A read that
    // fails partway fails, never a short track taken as whole.
    [[nodiscard]] pellix_core::Result<std::vector<float>> read(std::size_t count);

private:
    MonoReader(platform::ffmpeg::AudioReader reader, std::size_t delay);

    platform::ffmpeg::AudioReader m_reader;
    // Read but not yet handed out from m_offset on; the leading zeros at first.
    std::vector<float> m_buffer;
    std::size_t m_offset = 0;
    bool m_ended = false;
};

} // namespace pellix_bridge::mixer
