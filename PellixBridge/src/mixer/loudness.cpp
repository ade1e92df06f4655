/*
 * Works out one fixed gain for a whole track. The file is decoded chunk by chunk into a meter that
 * keeps just a running sum of squares and a count, so memory does not grow with the track's
 * length, and the gain is computed once at the end.
 */
#include "mixer/loudness.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ffmpeg/audio_reader.hpp"

namespace pellix_bridge::mixer {

using pellix_core::CoreError;
using pellix_core::Result;
using platform::ffmpeg::AudioReader;
using platform::ffmpeg::MovieFile;

void LoudnessMeter::add(std::span<const float> samples)
{
    for (const float sample : samples) {
        if (std::abs(sample) > 0.003f) {
            ++m_count;
            m_sum += static_cast<double>(sample * sample);
        }
    }
}

double LoudnessMeter::gain() const
{
    if (m_count <= 48'000)
        return 1.0;
    const double rms = std::sqrt(m_sum / static_cast<double>(m_count));
    const double level = 20.0 * std::log10(std::max(rms, 0.000001));
    // An RMS of 0.05 is about -26 dB and gives a gain of 2; an RMS of 0.01 is -40 dB, would need
    // 10 and is held to 4.
    const double gain = std::pow(10.0, (loudness_target_db - level) / 20.0);
    if (gain <= 0.3)
        return 0.3;
    return std::min(gain, 4.0);
}

Result<double> loudness_gain(const TrackFile& track)
{
    auto file = PELLIX_TRY(MovieFile::open_sound(track.path));
    if (track.audio_index >= file.audio_streams().size())
        return std::unexpected(CoreError::platform("no such audio track"));
    const int stream = file.audio_streams()[track.audio_index].stream_index;
    const AVCodecParameters& parameters = *file.context()->streams[stream]->codecpar;
    // Taken before the file is moved into the reader, which then converts neither the rate nor the
    // channels.
    const int rate = parameters.sample_rate;
    const int channels = parameters.ch_layout.nb_channels;
    auto reader = PELLIX_TRY(AudioReader::open(std::move(file), track.audio_index, {.sample_rate = rate, .channels = channels}));
    LoudnessMeter meter;
    while (const auto chunk = PELLIX_TRY(reader.next()))
        meter.add(chunk->samples<float>());
    return meter.gain();
}

} // namespace pellix_bridge::mixer
