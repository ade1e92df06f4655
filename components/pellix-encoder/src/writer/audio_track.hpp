#pragma once

// An AAC track: interleaved audio of any rate and channel count, resampled to the track's format
// and cut into the encoder's frames. Its time is counted in samples; the sample times only place
// the first sample and resynchronise the count when they drift too far from it.

#include <memory>
#include <vector>

#include "pellix_encoder/writer/settings.hpp"
#include "writer/encoded_track.hpp"

namespace pellix_encoder::writer {

class AudioTrack final : public EncodedTrack {
public:
    [[nodiscard]] static pellix_core::Result<std::unique_ptr<AudioTrack>> create(
        const AudioSettings& settings, Muxer& muxer);

    [[nodiscard]] pellix_core::Result<bool> write(
        const OwnedSample& sample, std::optional<std::int64_t> end_ns, Muxer& muxer) override;
    [[nodiscard]] pellix_core::Result<void> flush(std::int64_t end_ns, Muxer& muxer) override;

private:
    AudioTrack(ffmpeg::CodecContext encoder, ffmpeg::Frame frame, ffmpeg::Packet packet, ffmpeg::Packet held,
        ffmpeg::AudioFifo fifo, int stream_index);

    // Resamples the sample into m_converted; the number of track samples made.
    pellix_core::Result<int> convert(const OwnedSample& sample);
    // Moves the count towards a sample time that stays too far from it; how many of the
    // sample's first samples overlap what was written and are to be left out.
    pellix_core::Result<std::int64_t> follow_drift(std::int64_t position, Muxer& muxer);
    pellix_core::Result<void> push_silence(std::int64_t count);
    pellix_core::Result<void> push_converted(int skip, int count);
    // Leaves only the first `keep` of the samples waiting for the encoder.
    pellix_core::Result<void> keep_waiting(int keep);
    pellix_core::Result<void> encode_frames(int minimum, Muxer& muxer);
    // Writes what the encoder has ready; with `end`, packets from there on are left out and the
    // last one is cut to end there.
    pellix_core::Result<void> drain(std::optional<std::int64_t> end, Muxer& muxer);

    ffmpeg::CodecContext m_encoder;
    ffmpeg::Frame m_frame;
    ffmpeg::Packet m_packet;
    // The newest encoded packet, held back so the last one can be cut to the track's end.
    ffmpeg::Packet m_held;
    bool m_holding = false;
    ffmpeg::AudioFifo m_fifo;
    int m_stream_index;

    ffmpeg::ResampleContext m_resampler;
    int m_input_rate = 0;
    int m_input_channels = 0;
    int m_input_format = -1;
    std::vector<std::vector<float>> m_converted; // one plane per track channel
    std::vector<float> m_silence; // one encoder frame of zeros, for every channel

    // In track samples: where the next sample goes, once the first has been placed.
    std::optional<std::int64_t> m_next;
    // Whether the previous buffer's time was too late (1), too early (-1) or close enough (0).
    int m_drift_direction = 0;
};

} // namespace pellix_encoder::writer
