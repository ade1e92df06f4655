/*
 * Resamples incoming audio, queues it in a FIFO, cuts it into encoder frames and hands the packets
 * to the muxer. m_next advances with every push into the FIFO, so the time of a queued sample
 * follows from m_next and the queue length; a change to one must keep the other in step. write
 * places or realigns a buffer, queues it and encodes whole frames. flush comes last: it trims the
 * queue to the end, encodes the rest and drains the encoder. One packet stays held between calls
 * so that the final one can be shortened.
 */
#include "writer/audio_track.hpp"

#include <algorithm>
#include <limits>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "ffmpeg/av_error.hpp"

namespace pellix_encoder::writer {

namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// Sample times jitter; within this the count from samples stands.
constexpr std::int64_t drift_tolerance_ns = 20'000'000;
// A larger gap is filled with silence up to this length; beyond it the track jumps instead.
constexpr std::int64_t longest_silence_ns = 2'000'000'000;

// Rounds towards minus infinity, so a time just before 0 becomes sample -1 and not 0. At 48000 Hz,
// 20 ms gives 960.
std::int64_t samples_of(std::int64_t nanoseconds, int rate)
{
    return av_rescale_rnd(nanoseconds, rate, 1'000'000'000, AV_ROUND_DOWN);
}

AVSampleFormat sample_format_of(int format)
{
    // Both are interleaved formats; anything other than PELLIX_SAMPLE_S16 is read as float.
    return format == PELLIX_SAMPLE_S16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
}

Result<ffmpeg::CodecContext> open_encoder(const AudioSettings& settings, bool global_header)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (codec == nullptr)
        return std::unexpected(CoreError::platform("avcodec_find_encoder_by_name: no aac"));
    ffmpeg::CodecContext encoder(avcodec_alloc_context3(codec));
    if (!encoder)
        return std::unexpected(ffmpeg::platform_failure("avcodec_alloc_context3", AVERROR(ENOMEM)));
    // Checked before the casts to int below. The limit of 8 channels also matches the eight-entry
    // plane arrays that the track's methods fill with one pointer per channel.
    if (settings.channels == 0 || settings.channels > 8 || settings.sample_rate == 0 ||
        settings.sample_rate > 384'000 || settings.bit_rate == 0)
        return std::unexpected(CoreError::platform("audio settings out of range"));
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = static_cast<int>(settings.sample_rate);
    av_channel_layout_default(&encoder->ch_layout, static_cast<int>(settings.channels));
    encoder->bit_rate = settings.bit_rate;
    // One tick is one sample, so frame and packet times can be compared directly with m_next.
    encoder->time_base = AVRational{1, encoder->sample_rate};
    if (global_header)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(encoder.get(), codec, nullptr);
    if (opened < 0)
        return std::unexpected(ffmpeg::platform_failure("avcodec_open2", opened));
    return encoder;
}

} // namespace

// The two buffers at the end take their sizes from m_encoder, not from the moved-from parameter.
// That works because m_encoder is declared before them and so is initialised first.
AudioTrack::AudioTrack(ffmpeg::CodecContext encoder, ffmpeg::Frame frame, ffmpeg::Packet packet, ffmpeg::Packet held,
    ffmpeg::AudioFifo fifo, int stream_index)
    : m_encoder(std::move(encoder))
    , m_frame(std::move(frame))
    , m_packet(std::move(packet))
    , m_held(std::move(held))
    , m_fifo(std::move(fifo))
    , m_stream_index(stream_index)
    , m_converted(static_cast<std::size_t>(m_encoder->ch_layout.nb_channels))
    , m_silence(static_cast<std::size_t>(m_encoder->frame_size), 0.0F)
{
}

Result<std::unique_ptr<AudioTrack>> AudioTrack::create(const AudioSettings& settings, Muxer& muxer)
{
    auto encoder = PELLIX_TRY(open_encoder(settings, muxer.wants_global_header()));
    ffmpeg::Frame frame(av_frame_alloc());
    ffmpeg::Packet packet(av_packet_alloc());
    ffmpeg::Packet held(av_packet_alloc());
    // Four frames is only the starting size, as av_audio_fifo_write grows the queue when needed.
    ffmpeg::AudioFifo fifo(
        av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, encoder->frame_size * 4));
    if (!frame || !packet || !held || !fifo)
        return std::unexpected(ffmpeg::platform_failure("av_audio_fifo_alloc", AVERROR(ENOMEM)));
    frame->format = encoder->sample_fmt;
    frame->sample_rate = encoder->sample_rate;
    frame->nb_samples = encoder->frame_size;
    const int copied = av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    if (copied < 0)
        return std::unexpected(ffmpeg::platform_failure("av_channel_layout_copy", copied));
    const int allocated = av_frame_get_buffer(frame.get(), 0);
    if (allocated < 0)
        return std::unexpected(ffmpeg::platform_failure("av_frame_get_buffer", allocated));
    // Registered after every allocation that can fail with an error here, so such a failure leaves
    // no unused stream in the muxer.
    const int stream_index = PELLIX_TRY(muxer.add_stream(*encoder));
    return std::unique_ptr<AudioTrack>(new AudioTrack(
        std::move(encoder), std::move(frame), std::move(packet), std::move(held), std::move(fifo), stream_index));
}

Result<int> AudioTrack::convert(const OwnedSample& sample)
{
    // The resampler is kept across buffers of the same format and rebuilt when rate, channel count
    // or sample format changes. The remembered format is updated only after swr_init succeeds, so
    // it describes the resampler in use.
    if (!m_resampler || sample.sample_rate != m_input_rate || sample.channels != m_input_channels ||
        sample.sample_format != m_input_format) {
        AVChannelLayout input_layout{};
        av_channel_layout_default(&input_layout, sample.channels);
        SwrContext* raw = nullptr;
        const int allocated =
            swr_alloc_set_opts2(&raw, &m_encoder->ch_layout, m_encoder->sample_fmt, m_encoder->sample_rate,
                &input_layout, sample_format_of(sample.sample_format), sample.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&input_layout);
        ffmpeg::ResampleContext resampler(raw);
        if (allocated < 0)
            return std::unexpected(ffmpeg::platform_failure("swr_alloc_set_opts2", allocated));
        const int initialised = swr_init(resampler.get());
        if (initialised < 0)
            return std::unexpected(ffmpeg::platform_failure("swr_init", initialised));
        m_resampler = std::move(resampler);
        m_input_rate = sample.sample_rate;
        m_input_channels = sample.channels;
        m_input_format = sample.sample_format;
    }
    // An upper bound that includes samples the resampler still holds from earlier input. The
    // planes are sized to it, so only the count returned by swr_convert tells how many samples in
    // them are valid.
    const int capacity = swr_get_out_samples(m_resampler.get(), sample.frame_count);
    if (capacity < 0)
        return std::unexpected(ffmpeg::platform_failure("swr_get_out_samples", capacity));
    std::array<std::uint8_t*, 8> planes{};
    for (std::size_t channel = 0; channel < m_converted.size(); ++channel) {
        m_converted[channel].resize(static_cast<std::size_t>(capacity));
        planes[channel] = reinterpret_cast<std::uint8_t*>(m_converted[channel].data());
    }
    // Interleaved input has a single plane, whatever the channel count.
    const std::uint8_t* input[1] = {sample.audio.data()};
    const int converted = swr_convert(m_resampler.get(), planes.data(), capacity, input, sample.frame_count);
    if (converted < 0)
        return std::unexpected(ffmpeg::platform_failure("swr_convert", converted));
    return converted;
}

// Needs m_next to be set; a count of zero or less queues nothing. Long gaps go out in pieces of at
// most one encoder frame, and m_next advances with each piece.
Result<void> AudioTrack::push_silence(std::int64_t count)
{
    // Its own buffer: the samples just converted may still be waiting in m_converted.
    std::array<std::uint8_t*, 8> planes{};
    const int chunk = static_cast<int>(m_silence.size());
    // Every channel can share the one zero buffer because the FIFO only reads from it.
    for (std::size_t channel = 0; channel < m_converted.size(); ++channel)
        planes[channel] = reinterpret_cast<std::uint8_t*>(m_silence.data());
    while (count > 0) {
        const int part = static_cast<int>(std::min<std::int64_t>(count, chunk));
        const int written = av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(planes.data()), part);
        if (written < part)
            return std::unexpected(
                ffmpeg::platform_failure("av_audio_fifo_write", written < 0 ? written : AVERROR(ENOMEM)));
        count -= part;
        *m_next += part;
    }
    return {};
}

// Queues `count` samples from offset `skip` of each plane. The two together must not exceed what
// the planes validly hold, and m_next must be set.
Result<void> AudioTrack::push_converted(int skip, int count)
{
    std::array<std::uint8_t*, 8> planes{};
    for (std::size_t channel = 0; channel < m_converted.size(); ++channel)
        planes[channel] = reinterpret_cast<std::uint8_t*>(m_converted[channel].data() + skip);
    const int written = av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(planes.data()), count);
    if (written < count)
        return std::unexpected(
            ffmpeg::platform_failure("av_audio_fifo_write", written < 0 ? written : AVERROR(ENOMEM)));
    *m_next += count;
    return {};
}

Result<void> AudioTrack::drain(std::optional<std::int64_t> end, Muxer& muxer)
{
    for (;;) {
        const int received = avcodec_receive_packet(m_encoder.get(), m_packet.get());
        // EAGAIN means the encoder wants more input and EOF that it is fully drained; both are
        // normal ends of the loop.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0)
            return std::unexpected(ffmpeg::platform_failure("avcodec_receive_packet", received));
        // The encoder's start-up packet lies before the movie's start. Without an edit list
        // (a fragmented movie's index is written before any sample) keeping it would shift every
        // track by its length; leaving it out only softens the first 21 ms of sound. Past the
        // end is the encoder's padding after the last sample.
        if (m_packet->pts < 0 || (end && m_packet->pts >= *end)) {
            av_packet_unref(m_packet.get());
            continue;
        }
        // A newer packet proves that the held one is not the last, so it can go out with its own
        // duration.
        if (m_holding)
            PELLIX_TRY(muxer.write(*m_held, m_stream_index, m_encoder->time_base));
        av_packet_move_ref(m_held.get(), m_packet.get());
        m_holding = true;
    }
    // Without an end the newest packet stays held for a later call. With one, a held packet at
    // 2048 lasting 1024 and an end of 2500 give a duration of 452.
    if (!end || !m_holding)
        return {};
    // Packet times allow for the encoder's start-up delay: a packet's time is that of the first
    // sample it decodes to, so the last one is made to end where the samples end.
    m_held->duration = std::clamp<std::int64_t>(*end - m_held->pts, 1, std::max<std::int64_t>(1, m_held->duration));
    m_holding = false;
    return muxer.write(*m_held, m_stream_index, m_encoder->time_base);
}

// Encodes whole frames while at least `minimum` samples wait; a last, shorter frame only when
// `minimum` is 1.
Result<void> AudioTrack::encode_frames(int minimum, Muxer& muxer)
{
    while (av_audio_fifo_size(m_fifo.get()) >= minimum && av_audio_fifo_size(m_fifo.get()) > 0) {
        const int available = av_audio_fifo_size(m_fifo.get());
        const int count = std::min(available, m_encoder->frame_size);
        // The encoder may still hold a reference to the buffers of the previous frame; this gives
        // the frame fresh ones in that case instead of overwriting them.
        const int writable = av_frame_make_writable(m_frame.get());
        if (writable < 0)
            return std::unexpected(ffmpeg::platform_failure("av_frame_make_writable", writable));
        m_frame->nb_samples = count;
        // m_next is the time just after the newest queued sample, so going back by the queue
        // length gives the oldest. With m_next at 5000 and 3000 queued, the first frame starts at
        // 2000 and, after 1024 samples are read, the next at 3024. This holds only while the queue
        // has no gap in time.
        m_frame->pts = *m_next - available;
        const int read = av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_frame->data), count);
        if (read < count)
            return std::unexpected(ffmpeg::platform_failure("av_audio_fifo_read", read < 0 ? read : AVERROR_BUG));
        const int sent = avcodec_send_frame(m_encoder.get(), m_frame.get());
        if (sent < 0)
            return std::unexpected(ffmpeg::platform_failure("avcodec_send_frame", sent));
        // Emptied after every frame, so the encoder has room to accept the next one.
        PELLIX_TRY(drain(std::nullopt, muxer));
    }
    return {};
}

// At 48000 Hz the tolerance is 960 samples. Two buffers in a row that are 3000 late bring 3000
// samples of silence on the second; two that are 3000 early make the second return 3000 to skip.
// The first of each pair only records the direction.
Result<std::int64_t> AudioTrack::follow_drift(std::int64_t position, Muxer& muxer)
{
    const int rate = m_encoder->sample_rate;
    const std::int64_t drift = position - *m_next;
    const std::int64_t tolerance = samples_of(drift_tolerance_ns, rate);
    const int direction = drift > tolerance ? 1 : (drift < -tolerance ? -1 : 0);
    // One stray time is not followed; a drift that two buffers in a row agree on is.
    const bool confirmed = direction != 0 && direction == m_drift_direction;
    m_drift_direction = direction;
    if (!confirmed)
        return 0;
    // m_next stays put: the caller drops the overlap and appends what remains. A buffer shorter
    // than the overlap is dropped whole.
    if (drift < 0)
        return -drift;
    if (drift <= samples_of(longest_silence_ns, rate)) {
        PELLIX_TRY(push_silence(drift));
        return 0;
    }
    // Pad to a whole frame so that the jump starts a new one, then jump.
    const int frame_size = m_encoder->frame_size;
    // With frames of 1024, 300 queued samples need 724 more; the outer remainder turns a full 1024
    // into 0 when the queue already ends on a frame boundary.
    PELLIX_TRY(push_silence((frame_size - av_audio_fifo_size(m_fifo.get()) % frame_size) % frame_size));
    // Empties the queue before m_next jumps. Samples left in it would otherwise get times from
    // after the gap.
    PELLIX_TRY(encode_frames(frame_size, muxer));
    m_next = std::max(*m_next, position);
    return 0;
}

Result<bool> AudioTrack::write(const OwnedSample& sample, std::optional<std::int64_t> end_ns, Muxer& muxer)
{
    const int rate = m_encoder->sample_rate;
    // Runs before the time is judged, so the length in track samples is known when skip and end
    // are worked out.
    const int converted = PELLIX_TRY(convert(sample));
    const std::int64_t position = samples_of(sample.time_ns, rate);
    std::int64_t skip = 0;
    if (m_next) {
        skip = PELLIX_TRY(follow_drift(position, muxer));
    } else {
        // Only what lies on the movie's timeline, from 0 on, is kept.
        skip = std::max<std::int64_t>(0, -position);
        if (skip < converted)
            m_next = std::max<std::int64_t>(0, position);
    }
    if (!m_next || skip >= converted)
        return false;
    std::int64_t count = converted - skip;
    // Measured from m_next after any silence was added. With the end at sample 48000 and m_next at
    // 47500, at most 500 samples are taken; at or past the end nothing is.
    if (end_ns)
        count = std::min(count, samples_of(*end_ns, rate) - *m_next);
    if (count <= 0)
        return false;
    PELLIX_TRY(push_converted(static_cast<int>(skip), static_cast<int>(count)));
    // Only whole frames are encoded here; the remainder waits in the queue for the next buffer or
    // for flush.
    PELLIX_TRY(encode_frames(m_encoder->frame_size, muxer));
    return true;
}

// A FIFO gives up samples only from its front, so dropping the tail means reading everything out
// and queuing the start again. With 700 waiting and 200 kept, m_next goes back by 700 and forward
// by 200. This overwrites m_converted, so its samples must already be queued.
Result<void> AudioTrack::keep_waiting(int keep)
{
    const int waiting = av_audio_fifo_size(m_fifo.get());
    if (keep >= waiting)
        return {};
    std::array<std::uint8_t*, 8> planes{};
    for (std::size_t channel = 0; channel < m_converted.size(); ++channel) {
        m_converted[channel].resize(static_cast<std::size_t>(waiting));
        planes[channel] = reinterpret_cast<std::uint8_t*>(m_converted[channel].data());
    }
    const int read = av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(planes.data()), waiting);
    if (read < waiting)
        return std::unexpected(ffmpeg::platform_failure("av_audio_fifo_read", read < 0 ? read : AVERROR_BUG));
    *m_next -= waiting;
    return push_converted(0, std::max(keep, 0));
}

Result<void> AudioTrack::flush(std::int64_t end_ns, Muxer& muxer)
{
    if (m_next) {
        // Samples queued before the end was known may reach past it.
        const std::int64_t past_end = *m_next - samples_of(end_ns, m_encoder->sample_rate);
        if (past_end > 0) {
            // Only samples still in the queue can be taken back. If more than those lie past the
            // end, the whole queue is dropped.
            const std::int64_t waiting = av_audio_fifo_size(m_fifo.get());
            PELLIX_TRY(keep_waiting(static_cast<int>(std::max<std::int64_t>(0, waiting - past_end))));
        }
        const bool small_last_frame = (m_encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
        // An encoder without this capability accepts only full frames, so the last one is filled
        // up with silence, which also moves m_next.
        if (!small_last_frame) {
            const int left = av_audio_fifo_size(m_fifo.get());
            PELLIX_TRY(push_silence((m_encoder->frame_size - left % m_encoder->frame_size) % m_encoder->frame_size));
        }
        PELLIX_TRY(encode_frames(1, muxer));
    }
    // A null frame tells the encoder that no more input follows, which releases the packets it
    // still delays. It accepts no frames afterwards, so write must not be called after flush. EOF
    // only means that draining had already begun.
    const int sent = avcodec_send_frame(m_encoder.get(), nullptr);
    if (sent < 0 && sent != AVERROR_EOF)
        return std::unexpected(ffmpeg::platform_failure("avcodec_send_frame", sent));
    // The cut is made at m_next, where the queued samples end. It is unset if no sample was ever
    // placed; no frame was then encoded and no packet is held.
    return drain(m_next, muxer);
}

} // namespace pellix_encoder::writer
