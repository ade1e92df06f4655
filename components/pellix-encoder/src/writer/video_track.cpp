#include "writer/video_track.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}

#include "ffmpeg/av_error.hpp"

namespace pellix_encoder::writer {

namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// About 90 kHz, the usual clock of video tracks, made a whole multiple of the frame rate: one frame
// at the nominal rate is a whole number of ticks, which frame times on that rate's grid need.
AVRational track_time_base(std::uint32_t fps)
{
    constexpr std::uint32_t usual_ticks = 90'000;
    const std::uint32_t frame_ticks = (usual_ticks + fps - 1) / fps;
    return AVRational{1, static_cast<int>(frame_ticks * fps)};
}

bool fits_int(std::uint64_t value)
{
    return value > 0 && value <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
}

AVPixelFormat pixel_format_of(int format)
{
    switch (format) {
    case PELLIX_PIX_NV12:
        return AV_PIX_FMT_NV12;
    case PELLIX_PIX_BGRA:
        return AV_PIX_FMT_BGRA;
    default:
        return AV_PIX_FMT_YUV420P;
    }
}

int encoder_threads()
{
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 4U));
}

// Frames of lookahead: about a tenth of a second, never more than the preset's own ten.
std::uint32_t rate_control_lookahead(std::uint32_t fps)
{
    return std::clamp(fps / 10, 1U, 10U);
}

Result<ffmpeg::CodecContext> open_encoder(const VideoSettings& settings, bool global_header)
{
    // 4:2:0 pictures need even sizes; refusing them here also spares x264 a failed open, which
    // leaks.
    if (!fits_int(settings.width) || !fits_int(settings.height) || settings.width % 2 != 0 ||
        settings.height % 2 != 0 || settings.fps == 0 ||
        settings.fps > static_cast<std::uint32_t>(std::numeric_limits<int>::max() - 90'000))
        return std::unexpected(CoreError::platform("video size or frame rate out of range"));
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr)
        return std::unexpected(CoreError::platform("avcodec_find_encoder_by_name: no libx264"));
    ffmpeg::CodecContext encoder(avcodec_alloc_context3(codec));
    if (!encoder)
        return std::unexpected(ffmpeg::platform_failure("avcodec_alloc_context3", AVERROR(ENOMEM)));

    const auto bit_rate = static_cast<std::int64_t>(video_bit_rate(settings.width, settings.height, settings.fps));
    encoder->width = static_cast<int>(settings.width);
    encoder->height = static_cast<int>(settings.height);
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = track_time_base(settings.fps);
    encoder->framerate = AVRational{static_cast<int>(settings.fps), 1};
    encoder->gop_size = static_cast<int>(std::clamp<std::uint64_t>(settings.fps / 2, 1, 600));
    // Frames leave the encoder in the order they came: no B-frames, nothing reordered.
    encoder->max_b_frames = 0;
    encoder->bit_rate = bit_rate;
    // The buffer limits keep a burst of motion from overshooting the average for long.
    encoder->rc_max_rate = bit_rate * 3 / 2;
    encoder->rc_buffer_size = static_cast<int>(bit_rate * 2);
    // Every frame the encoder holds back is lost when the process is killed, and each held frame is
    // also a picture x264 allocates while the first frames arrive, which stalled the start: each
    // frame thread holds one frame, the rate control's lookahead some more, and x264's own
    // automatic choice (1.5 threads a core, a lookahead of ten frames and one more to hand frames
    // between threads) held 10 to 22. Four threads keep 1080p60 well ahead of real time; the
    // lookahead is cut to a tenth of a second; nothing else waits.
    encoder->thread_count = encoder_threads();
    if (global_header)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(encoder->priv_data, "preset", video_preset(settings.width, settings.height, settings.fps), 0);
    const std::string delay_options =
        "sync-lookahead=0:rc-lookahead=" + std::to_string(rate_control_lookahead(settings.fps));
    av_opt_set(encoder->priv_data, "x264-params", delay_options.c_str(), 0);
    // A forced keyframe starts afresh: nothing after it refers to the warm-up's frames.
    av_opt_set(encoder->priv_data, "forced-idr", "1", 0);

    const int opened = avcodec_open2(encoder.get(), codec, nullptr);
    if (opened < 0)
        return std::unexpected(ffmpeg::platform_failure("avcodec_open2", opened));
    return encoder;
}

} // namespace

VideoTrack::VideoTrack(
    ffmpeg::CodecContext encoder, ffmpeg::Frame frame, ffmpeg::Packet packet, ffmpeg::Packet held, int stream_index)
    : m_encoder(std::move(encoder))
    , m_frame(std::move(frame))
    , m_packet(std::move(packet))
    , m_held(std::move(held))
    , m_stream_index(stream_index)
    , m_frame_ticks(m_encoder->time_base.den / m_encoder->framerate.num)
{
}

std::int64_t VideoTrack::ticks_of(std::int64_t nanoseconds) const
{
    return av_rescale_rnd(nanoseconds, m_encoder->time_base.den, 1'000'000'000, AV_ROUND_NEAR_INF);
}

std::optional<std::int64_t> VideoTrack::place_on_grid(std::int64_t ticks)
{
    if (!m_grid_origin_ticks) {
        m_grid_origin_ticks = ticks;
        return ticks;
    }
    // A frame less than two frames after the last takes the next frame of the grid: a grab that
    // came late is followed by one on time (the grabs keep to their schedule), and rounding would
    // put both on the same frame. It is then at most a frame from its real time; one that would be
    // a whole frame late (frames coming faster than the rate) is left out.
    if (m_last_ticks && ticks < *m_last_ticks + 2 * m_frame_ticks) {
        const std::int64_t placed = *m_last_ticks + m_frame_ticks;
        if (placed - ticks >= m_frame_ticks)
            return std::nullopt;
        return placed;
    }
    // After a gap, the grid's frame it falls in, or the next one when it is a little early: grabs
    // come late rather than early, and one late by half a frame is often followed by one on time.
    const std::int64_t since = ticks - *m_grid_origin_ticks;
    return *m_grid_origin_ticks + (since + m_frame_ticks / 4) / m_frame_ticks * m_frame_ticks;
}

Result<std::unique_ptr<VideoTrack>> VideoTrack::create(const VideoSettings& settings, Muxer& muxer)
{
    auto encoder = PELLIX_TRY(open_encoder(settings, muxer.wants_global_header()));
    ffmpeg::Frame frame(av_frame_alloc());
    ffmpeg::Packet packet(av_packet_alloc());
    ffmpeg::Packet held(av_packet_alloc());
    if (!frame || !packet || !held)
        return std::unexpected(ffmpeg::platform_failure("av_frame_alloc", AVERROR(ENOMEM)));
    frame->format = encoder->pix_fmt;
    frame->width = encoder->width;
    frame->height = encoder->height;
    const int allocated = av_frame_get_buffer(frame.get(), 0);
    if (allocated < 0)
        return std::unexpected(ffmpeg::platform_failure("av_frame_get_buffer", allocated));
    const int stream_index = PELLIX_TRY(muxer.add_stream(*encoder));
    std::unique_ptr<VideoTrack> track(
        new VideoTrack(std::move(encoder), std::move(frame), std::move(packet), std::move(held), stream_index));
    PELLIX_TRY(track->warm_up());
    return track;
}

Result<void> VideoTrack::warm_up()
{
    // The screen's own format at the track's size, as the screen stream hands it over.
    const int width = m_encoder->width;
    const int height = m_encoder->height;
    std::vector<std::uint8_t> black(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    OwnedSample picture;
    picture.width = width;
    picture.height = height;
    picture.pixel_format = PELLIX_PIX_BGRA;
    picture.plane_count = 1;
    picture.planes[0] = std::move(black);
    picture.strides[0] = width * 4;
    PELLIX_TRY(convert(picture));
    // x264 wants times from 0 on: the warm-up takes the first ones and every real frame is moved
    // after it (and back again as it leaves the encoder). Its packets are thrown away, and the
    // first real frame, a forced keyframe, is an IDR picture that refers to none of them.
    const int frames = m_encoder->thread_count +
        static_cast<int>(rate_control_lookahead(static_cast<std::uint32_t>(m_encoder->framerate.num))) + 2;
    m_warm_up_ticks = frames * m_frame_ticks;
    for (int index = 0; index < frames; ++index) {
        m_frame->pict_type = index == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        m_frame->pts = index * m_frame_ticks;
        const int sent = avcodec_send_frame(m_encoder.get(), m_frame.get());
        if (sent < 0)
            return std::unexpected(ffmpeg::platform_failure("avcodec_send_frame", sent));
        PELLIX_TRY(discard_warm_up_packets());
    }
    return {};
}

Result<void> VideoTrack::discard_warm_up_packets()
{
    for (;;) {
        const int received = avcodec_receive_packet(m_encoder.get(), m_packet.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return {};
        if (received < 0)
            return std::unexpected(ffmpeg::platform_failure("avcodec_receive_packet", received));
        av_packet_unref(m_packet.get());
    }
}

Result<void> VideoTrack::convert(const OwnedSample& sample)
{
    const int writable = av_frame_make_writable(m_frame.get());
    if (writable < 0)
        return std::unexpected(ffmpeg::platform_failure("av_frame_make_writable", writable));
    // A window or area that changes size mid-recording is scaled to the track's fixed size. Screen
    // pictures have their chroma read at full width: swscale has SIMD code for that, while its
    // default, averaging pixel pairs, is plain C and nearly doubles the conversion's time.
    m_scaler.reset(sws_getCachedContext(m_scaler.release(), sample.width, sample.height,
        pixel_format_of(sample.pixel_format), m_encoder->width, m_encoder->height, AV_PIX_FMT_YUV420P,
        SWS_BILINEAR | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
    if (!m_scaler)
        return std::unexpected(CoreError::platform("sws_getCachedContext: unsupported conversion"));
    const std::uint8_t* planes[4] = {};
    int strides[4] = {};
    for (int plane = 0; plane < sample.plane_count; ++plane) {
        planes[plane] = sample.planes[plane].data();
        strides[plane] = sample.strides[plane];
    }
    sws_scale(m_scaler.get(), planes, strides, 0, sample.height, m_frame->data, m_frame->linesize);
    return {};
}

Result<bool> VideoTrack::write(const OwnedSample& sample, std::optional<std::int64_t> end_ns, Muxer& muxer)
{
    if (sample.time_ns < 0 || (end_ns && sample.time_ns >= *end_ns))
        return false;
    const std::optional<std::int64_t> placed = place_on_grid(ticks_of(sample.time_ns));
    if (!placed)
        return false;
    const std::int64_t ticks = *placed;
    PELLIX_TRY(convert(sample));

    // Every fragment (at most half a second) must start with a keyframe: a player that seeks
    // through the movie's fragment index, as GStreamer does in the web view, starts decoding at
    // the first sample of the fragment it lands in, and a fragment that starts between keyframes
    // gives grey pictures there. So keyframes come at least every half second (well inside the two
    // seconds the writer is bound to). Frames may come slower than the nominal rate (an idle
    // screen), so the bound is kept by time, not only by frame count: a frame is made a keyframe
    // when the next one could be too late, allowing for one frame of the same gap being dropped
    // in between.
    const std::int64_t gap = std::max(m_frame_ticks, m_last_ticks ? ticks - *m_last_ticks : 0);
    const std::int64_t keyframe_interval_ticks = std::int64_t{m_encoder->time_base.den} / 2;
    const bool keyframe_due =
        !m_last_keyframe_ticks || ticks - *m_last_keyframe_ticks + 2 * gap > keyframe_interval_ticks;
    m_frame->pict_type = keyframe_due ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    m_frame->pts = ticks + m_warm_up_ticks;
    const int sent = avcodec_send_frame(m_encoder.get(), m_frame.get());
    if (sent < 0)
        return std::unexpected(ffmpeg::platform_failure("avcodec_send_frame", sent));
    m_real_times.push_back(sample.time_ns);
    if (keyframe_due)
        m_last_keyframe_ticks = ticks;
    m_last_ticks = ticks;
    PELLIX_TRY(drain(end_ns, muxer));
    return true;
}

Result<void> VideoTrack::write_held(std::int64_t next_ticks, Muxer& muxer)
{
    m_held->duration = std::max<std::int64_t>(1, next_ticks - m_held->pts);
    m_holding = false;
    return muxer.write(*m_held, m_stream_index, m_encoder->time_base);
}

Result<void> VideoTrack::drain(std::optional<std::int64_t> end_ns, Muxer& muxer)
{
    for (;;) {
        const int received = avcodec_receive_packet(m_encoder.get(), m_packet.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return {};
        if (received < 0)
            return std::unexpected(ffmpeg::platform_failure("avcodec_receive_packet", received));
        m_packet->pts -= m_warm_up_ticks;
        if (m_packet->dts != AV_NOPTS_VALUE)
            m_packet->dts -= m_warm_up_ticks;
        // The warm-up's frames come out first.
        if (m_packet->pts < 0) {
            av_packet_unref(m_packet.get());
            continue;
        }
        // Frames come out in the order they went in (no reordering).
        const std::int64_t real_ns = m_real_times.front();
        m_real_times.pop_front();
        // Frames encoded before the end was known may lie past it; nothing after them refers to
        // them, so leaving them out is safe. One placed on the grid at or just after the end but
        // taken before it stays, its frame's length past the end.
        if (end_ns && real_ns >= *end_ns) {
            ++m_left_out_past_end;
            av_packet_unref(m_packet.get());
            continue;
        }
        if (m_holding)
            PELLIX_TRY(write_held(m_packet->pts, muxer));
        av_packet_move_ref(m_held.get(), m_packet.get());
        m_holding = true;
    }
}

Result<void> VideoTrack::flush(std::int64_t end_ns, Muxer& muxer)
{
    const int sent = avcodec_send_frame(m_encoder.get(), nullptr);
    if (sent < 0 && sent != AVERROR_EOF)
        return std::unexpected(ffmpeg::platform_failure("avcodec_send_frame", sent));
    PELLIX_TRY(drain(end_ns, muxer));
    const std::int64_t end_ticks = ticks_of(end_ns);
    if (!m_holding)
        return {};
    // The last frame stays on screen until the end of the recording, to the nearest whole frame
    // so that every frame still lasts a whole number of frames of the nominal rate.
    const std::int64_t frames =
        std::max<std::int64_t>(1, (end_ticks - m_held->pts + m_frame_ticks / 2) / m_frame_ticks);
    return write_held(m_held->pts + frames * m_frame_ticks, muxer);
}

} // namespace pellix_encoder::writer
