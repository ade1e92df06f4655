#pragma once

// One audio stream of a movie, decoded and converted to the format the caller asks for, in chunks
// that carry their time on the movie's timeline. See movie_file.hpp for the whole use.
//
// Channels are mixed as a listener expects rather than by FFmpeg's loudness-keeping defaults: down
// to mono as the average of the channels, up from mono by copying it to every channel.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pellix_core/result.hpp"
#include "platform/ffmpeg/handles.hpp"
#include "platform/ffmpeg/movie_file.hpp"
#include "platform/ffmpeg/stream_decoder.hpp"

namespace pellix_bridge::platform::ffmpeg {

enum class SampleFormat {
    // 32-bit float, full scale ±1.
    F32,
    // Signed 16-bit integer.
    S16,
};

struct AudioFormat {
    int sample_rate = 16'000;
    int channels = 1;
    SampleFormat sample_format = SampleFormat::F32;
};

// Interleaved samples of the requested format, valid until the reader's next call.
struct AudioChunk {
    // Time of the first frame in seconds: the stream's first decoded time plus the frames handed
    // out before, so chunks follow each other without gaps or overlaps.
    double start_seconds = 0;
    // Frames (one sample per channel each).
    std::size_t frames = 0;
    std::span<const std::byte> bytes;

    // The samples as `Sample`: float for F32, std::int16_t for S16.
    template <class Sample>
    std::span<const Sample> samples() const
    {
        return {reinterpret_cast<const Sample*>(bytes.data()), bytes.size() / sizeof(Sample)};
    }
};

class AudioReader {
public:
    // Reads the audio stream at `audio_index` of the movie's audio_streams(). An index out of
    // range, a format with no channels or no rate, and a stream without a decoder fail with a
    // platform error.
    [[nodiscard]] static pellix_core::Result<AudioReader> open(
        MovieFile movie, std::size_t audio_index, AudioFormat format);

    AudioReader(AudioReader&&) noexcept = default;
    AudioReader& operator=(AudioReader&&) noexcept = default;

    // The next chunk, none once the stream has ended (all of it, the resampler's tail included).
    // Packets the decoder finds damaged are skipped, as players do.
    [[nodiscard]] pellix_core::Result<std::optional<AudioChunk>> next();

private:
    AudioReader(AudioFormat format, StreamDecoder decoder);

    // Each converts into m_output from frame `offset` on and gives the frames it wrote there.
    [[nodiscard]] pellix_core::Result<std::size_t> convert(const AVFrame& frame);
    [[nodiscard]] pellix_core::Result<std::size_t> drain_resampler(std::size_t offset);
    [[nodiscard]] pellix_core::Result<void> open_resampler(const AVFrame& frame);
    std::uint8_t* output_at(std::size_t offset, std::size_t frames);
    AudioChunk chunk(std::size_t frames);

    AudioFormat m_format;
    std::size_t m_bytes_per_frame = 0;
    StreamDecoder m_decoder;
    ResampleContext m_resampler;
    // The input the resampler was made for: sample format, rate and channels of the frames.
    int m_resampler_format = -1;
    int m_resampler_rate = 0;
    int m_resampler_channels = 0;
    Frame m_frame;
    std::vector<std::byte> m_output;
    // Time of the first decoded frame, once there was one.
    std::optional<double> m_first_seconds;
    std::uint64_t m_frames_out = 0;
    bool m_finished = false;
};

} // namespace pellix_bridge::platform::ffmpeg
