/*
 * Decodes one audio track of a movie and hands it out as interleaved chunks in the sample format,
 * rate and channel count asked for. Each next() pulls decoded frames through the resampler until
 * some output exists, then returns a view into m_output. That buffer is reused, so a chunk's bytes
 * hold only until the following next(). The resampler is opened from the first decoded frame and
 * replaced when the stream's format changes.
 */
#include "platform/ffmpeg/audio_reader.hpp"

#include <fmt/format.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "platform/ffmpeg/av_error.hpp"

namespace pellix_bridge::platform::ffmpeg {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

AVSampleFormat av_format(SampleFormat format)
{
    // Both are packed formats, with the channels interleaved, so a single output pointer is enough
    // throughout.
    return format == SampleFormat::S16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
}

// Out-by-in coefficients; none where FFmpeg's own matrix is the right one (same channel count).
std::vector<double> mixing_matrix(int in_channels, int out_channels)
{
    // Down to mono is the plain mean: stereo gets 0.5 and 0.5, so full-scale input cannot exceed
    // full scale.
    if (out_channels == 1 && in_channels > 1)
        return std::vector<double>(static_cast<std::size_t>(in_channels), 1.0 / in_channels);
    // Mono is copied to each output channel at full level.
    if (in_channels == 1 && out_channels > 1)
        return std::vector<double>(static_cast<std::size_t>(out_channels), 1.0);
    // Other pairs, such as 6 to 2 channels, also leave the mixing to FFmpeg.
    return {};
}

} // namespace

Result<AudioReader> AudioReader::open(MovieFile movie, std::size_t audio_index, AudioFormat format)
{
    const auto streams = movie.audio_streams();
    if (audio_index >= streams.size())
        return std::unexpected(CoreError::platform(fmt::format("the movie has no audio track {}", audio_index)));
    // The rate is a divisor in chunk() and the channel count sizes the output, so neither may be
    // zero or negative.
    if (format.sample_rate <= 0 || format.channels <= 0)
        return std::unexpected(CoreError::platform("invalid audio format"));
    // audio_index counts audio tracks alone; the decoder wants the index among the movie's
    // streams.
    StreamDecoder decoder
        = PELLIX_TRY(StreamDecoder::open(std::move(movie), streams[audio_index].stream_index, "audio"));
    return AudioReader(format, std::move(decoder));
}

// A frame here is one sample for each channel: 16-bit stereo takes 2 × 2 = 4 bytes.
AudioReader::AudioReader(AudioFormat format, StreamDecoder decoder)
    : m_format(format)
    , m_bytes_per_frame(static_cast<std::size_t>(av_get_bytes_per_sample(av_format(format.sample_format)))
          * static_cast<std::size_t>(format.channels))
    , m_decoder(std::move(decoder))
    , m_frame(av_frame_alloc())
{
}

Result<std::optional<AudioChunk>> AudioReader::next()
{
    // The constructor cannot return an error, so a failed allocation is reported here.
    if (!m_frame)
        return std::unexpected(call_failure("av_frame_alloc", AVERROR(ENOMEM)));
    while (!m_finished) {
        if (!PELLIX_TRY(m_decoder.receive(*m_frame))) {
            // Set before draining, so the call after the last chunk returns nullopt without
            // touching the decoder again.
            m_finished = true;
            // The resampler holds back some samples while converting; without this the end of the
            // track would be lost.
            const std::size_t written = PELLIX_TRY(drain_resampler(0));
            if (written > 0)
                return chunk(written);
            break;
        }
        // Only the first frame's stamp is used, and later chunk times are counted from it. A stamp
        // of 4800 in units of 1/48000 s gives 0.1 s; a missing one counts as 0.
        if (!m_first_seconds) {
            const std::int64_t pts = m_frame->best_effort_timestamp;
            m_first_seconds
                = pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(pts) * av_q2d(m_decoder.codec().pkt_timebase);
        }
        // Kept in a variable rather than tried at once, so the frame is released on failure too.
        auto written = convert(*m_frame);
        av_frame_unref(m_frame.get());
        if (!written)
            return std::unexpected(std::move(written).error());
        // The resampler may keep all of a short frame for itself; the loop then goes on to the
        // next one.
        if (*written > 0)
            return chunk(*written);
    }
    return std::nullopt;
}

Result<void> AudioReader::open_resampler(const AVFrame& frame)
{
    // FFmpeg 5.1 takes the layouts by mutable pointer, so it gets copies.
    AVChannelLayout out_layout{};
    av_channel_layout_default(&out_layout, m_format.channels);
    AVChannelLayout in_layout{};
    const int copied = av_channel_layout_copy(&in_layout, &frame.ch_layout);
    SwrContext* raw = nullptr;
    // Carries a failed layout copy forward, so both layouts are released below on every path.
    const int allocated = copied < 0 ? copied
                                     : swr_alloc_set_opts2(&raw, &out_layout, av_format(m_format.sample_format),
                                         m_format.sample_rate, &in_layout, static_cast<AVSampleFormat>(frame.format),
                                         frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&out_layout);
    av_channel_layout_uninit(&in_layout);
    // Takes ownership before the first check, so each early return frees the context.
    ResampleContext resampler(raw);
    if (allocated < 0)
        return std::unexpected(call_failure("swr_alloc_set_opts2", allocated));
    const std::vector<double> matrix = mixing_matrix(frame.ch_layout.nb_channels, m_format.channels);
    // A custom matrix has to be set before swr_init. The stride is the input channel count, as the
    // rows are outputs.
    if (!matrix.empty()) {
        const int set = swr_set_matrix(resampler.get(), matrix.data(), frame.ch_layout.nb_channels);
        if (set < 0)
            return std::unexpected(call_failure("swr_set_matrix", set));
    }
    const int initialised = swr_init(resampler.get());
    if (initialised < 0)
        return std::unexpected(call_failure("swr_init", initialised));
    // Stored only once it is initialised, together with the input format that convert() compares
    // later frames with.
    m_resampler = std::move(resampler);
    m_resampler_format = frame.format;
    m_resampler_rate = frame.sample_rate;
    m_resampler_channels = frame.ch_layout.nb_channels;
    return {};
}

Result<std::size_t> AudioReader::convert(const AVFrame& frame)
{
    std::size_t written = 0;
    // A stream whose format changes midway: what the old resampler holds goes out first.
    if (m_resampler
        && (frame.format != m_resampler_format || frame.sample_rate != m_resampler_rate
            || frame.ch_layout.nb_channels != m_resampler_channels)) {
        // These samples go to the start of the output, and the new resampler's follow them at
        // offset `written` in the same chunk.
        written = PELLIX_TRY(drain_resampler(0));
        m_resampler.reset();
    }
    if (!m_resampler)
        PELLIX_TRY(open_resampler(frame));
    // An upper bound that includes samples still held from earlier frames, so the conversion has
    // room for all it can deliver.
    const int capacity = swr_get_out_samples(m_resampler.get(), frame.nb_samples);
    if (capacity < 0)
        return std::unexpected(call_failure("swr_get_out_samples", capacity));
    std::uint8_t* out = output_at(written, static_cast<std::size_t>(capacity));
    const int converted = swr_convert(m_resampler.get(), &out, capacity,
        const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    if (converted < 0)
        return std::unexpected(call_failure("swr_convert", converted));
    return written + static_cast<std::size_t>(converted);
}

Result<std::size_t> AudioReader::drain_resampler(std::size_t offset)
{
    if (!m_resampler)
        return 0;
    std::size_t written = 0;
    for (;;) {
        // The extra one keeps the capacity above zero even when the estimate is 0, so that a
        // result of 0 means the resampler is empty.
        const int capacity = std::max(swr_get_out_samples(m_resampler.get(), 0), 0) + 1;
        // Asked for again in each round, since growing the buffer may move it.
        std::uint8_t* out = output_at(offset + written, static_cast<std::size_t>(capacity));
        const int converted = swr_convert(m_resampler.get(), &out, capacity, nullptr, 0);
        if (converted < 0)
            return std::unexpected(call_failure("swr_convert", converted));
        if (converted == 0)
            return written;
        written += static_cast<std::size_t>(converted);
    }
}

// Grows m_output when needed, never shrinks it, and keeps what is already there. For offset 100,
// 1000 frames and 4 bytes each it ensures 4400 bytes and points at byte 400.
std::uint8_t* AudioReader::output_at(std::size_t offset, std::size_t frames)
{
    const std::size_t needed = (offset + frames) * m_bytes_per_frame;
    if (m_output.size() < needed)
        m_output.resize(needed);
    return reinterpret_cast<std::uint8_t*>(m_output.data() + offset * m_bytes_per_frame);
}

AudioChunk AudioReader::chunk(std::size_t frames)
{
    // Derived from the total count rather than by adding up durations, so rounding errors do not
    // build up: after 48000 frames at 48 kHz the next chunk starts exactly 1 s after the first.
    const double start = m_first_seconds.value_or(0.0)
        + static_cast<double>(m_frames_out) / static_cast<double>(m_format.sample_rate);
    m_frames_out += frames;
    return AudioChunk{
        .start_seconds = start,
        .frames = frames,
        .bytes = std::span<const std::byte>(m_output.data(), frames * m_bytes_per_frame),
    };
}

} // namespace pellix_bridge::platform::ffmpeg
