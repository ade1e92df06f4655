/*
 * Encodes pictures and optional stereo sound into a movie file with FFmpeg's encoders and muxer.
 * create opens the encoders and their streams, then the output file, and writes the header last
 * because it describes the streams. Afterwards each picture goes straight to the video encoder,
 * while sound is gathered into frames of the AAC encoder's size. send passes a frame to an encoder
 * and drain moves the finished packets to the muxer. step wraps the writes, so nothing more is
 * taken after a failure or once finish has succeeded.
 */
#include "platform/ffmpeg/export_movie_writer.hpp"

#include <algorithm>
#include <sched.h>
#include <string>
#include <vector>

#include "platform/ffmpeg/av_error.hpp"
#include "platform/ffmpeg/output_file.hpp"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace pellix_bridge::platform::ffmpeg {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// Also the denominator of the audio time base, so an audio pts is simply a sample count: 48000 is
// one second in.
constexpr int audio_rate = 48'000;
constexpr std::int64_t audio_bitrate = 192'000;

// Only negative codes are failures. Some calls return a positive value on success, as
// avformat_write_header may, and that value is dropped here.
Result<void> checked(const char* call, int code)
{
    if (code < 0)
        return std::unexpected(call_failure(call, code));
    return {};
}

// Counts the cores the calling thread may run on, not those of the machine: pinned to two cores of
// sixteen, it gives 2. A failed call counts as one core, which leads set_options to the faster
// x265 preset.
int usable_cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

struct Encoding {
    const char* muxer;
    const char* encoder;
};

Encoding encoding_of(ExportVideoCodec codec)
{
    switch (codec) {
    case ExportVideoCodec::Hevc:
        return {"mov", "libx265"};
    case ExportVideoCodec::Ffv1:
        return {"mov", "ffv1"};
    case ExportVideoCodec::H264:
        break;
    }
    // Reached for H264 and for a value outside the enum, so every path returns an encoding.
    return {"mp4", "libx264"};
}

// Settings of each encoder, as private options.
Result<void> set_options(AVCodecContext& encoder, const ExportMovieFormat& format)
{
    switch (format.codec) {
    case ExportVideoCodec::H264:
        // veryfast keeps busy 1080p30 above real time on two cores; the bit rate, not the preset,
        // sets the size.
        PELLIX_TRY(checked("av_opt_set preset", av_opt_set(encoder.priv_data, "preset", "veryfast", 0)));
        PELLIX_TRY(checked("av_opt_set profile", av_opt_set(encoder.priv_data, "profile", "high", 0)));
        return {};
    case ExportVideoCodec::Hevc:
        // x265 is several times slower than x264: only ultrafast stays above real time at 1080p30
        // on two cores; with more, superfast does and compresses better.
        PELLIX_TRY(checked("av_opt_set preset",
            av_opt_set(encoder.priv_data, "preset", usable_cores() <= 2 ? "ultrafast" : "superfast", 0)));
        // x265 writes its log itself, so its messages are cut down to errors through its own
        // parameter.
        PELLIX_TRY(checked("av_opt_set x265-params", av_opt_set(encoder.priv_data, "x265-params", "log-level=error", 0)));
        return {};
    case ExportVideoCodec::Ffv1:
        return {};
    }
    return {};
}

} // namespace

namespace {

// av_buffer_pool_uninit frees the pool only once its last buffer has come back, so a picture still
// held elsewhere stays valid after the writer is gone.
struct BufferPoolDeleter {
    void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
};

// Where each plane of a pooled picture starts, and its rows' length.
struct PictureLayout {
    int luma_stride = 0;
    int chroma_stride = 0;
    std::size_t chroma_offset = 0;
    std::size_t chroma_size = 0;
    std::size_t total = 0;
};

// Rounds each stride up to a multiple of 64 bytes and puts the Y, U and V planes one after
// another. At 1000x600 the strides are 1024 and 512, U starts at 614400, each chroma plane takes
// 153600 bytes and the total is 921664. create sizes the pool's buffers with this and make_picture
// places the planes with it, so both must keep using the same function.
PictureLayout picture_layout(int width, int height)
{
    constexpr int align = 64;
    PictureLayout layout;
    layout.luma_stride = (width + align - 1) / align * align;
    layout.chroma_stride = ((width + 1) / 2 + align - 1) / align * align;
    layout.chroma_offset = static_cast<std::size_t>(layout.luma_stride) * height;
    layout.chroma_size = static_cast<std::size_t>(layout.chroma_stride) * ((height + 1) / 2);
    // Room past the end for the encoders' vector reads.
    layout.total = layout.chroma_offset + 2 * layout.chroma_size + align;
    return layout;
}

} // namespace

struct ExportMovieWriter::State {
    OutputFormat output;
    int width = 0;
    int height = 0;
    // Pictures come back to the pool once the encoder has taken them in. A fresh 3 MB picture a
    // frame would come from pages the allocator gave back, each faulted in and zeroed again.
    std::unique_ptr<AVBufferPool, BufferPoolDeleter> pictures;
    CodecContext video;
    // Owned by output, as is audio_stream; neither is freed on its own.
    AVStream* video_stream = nullptr;
    CodecContext audio;
    AVStream* audio_stream = nullptr;
    Frame audio_frame;
    // Samples per channel waiting in audio_frame. Between successful calls it is below the
    // encoder's frame size, as a full frame is sent at once.
    int audio_filled = 0;
    // Samples per channel already sent, which is also the pts of the next audio frame.
    std::int64_t audio_samples = 0;
    // Samples per channel the caller has given: after a successful write_audio this equals
    // audio_samples + audio_filled.
    std::int64_t audio_handed = 0;
    Packet packet;
    bool finished = false;
    bool failed = false;

    // Moves every packet the encoder has ready to the muxer. EAGAIN means it wants more frames
    // first and EOF that its flush is complete, so both end the loop as success.
    Result<void> drain(AVCodecContext& encoder, AVStream& stream)
    {
        for (;;) {
            const int received = avcodec_receive_packet(&encoder, packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return {};
            PELLIX_TRY(checked("avcodec_receive_packet", received));
            // The muxer may choose its own stream time base, so packet times are converted. If the
            // stream uses 1/15360, picture 3 of a 30 fps movie gets 3 * 15360 / 30 = 1536.
            av_packet_rescale_ts(packet.get(), encoder.time_base, stream.time_base);
            packet->stream_index = stream.index;
            // Takes over the packet's data and leaves the packet blank, so the same one serves the
            // next round. The muxer holds packets back as needed to write both streams in time
            // order.
            PELLIX_TRY(checked("av_interleaved_write_frame", av_interleaved_write_frame(output.get(), packet.get())));
        }
    }

    // Draining completely after each frame leaves the encoder ready for the next one; otherwise
    // avcodec_send_frame could answer EAGAIN, which counts as a failure here. A null frame starts
    // the flush, and drain then runs until EOF.
    Result<void> send(AVCodecContext& encoder, AVStream& stream, const AVFrame* frame)
    {
        PELLIX_TRY(checked("avcodec_send_frame", avcodec_send_frame(&encoder, frame)));
        return drain(encoder, stream);
    }

    // Sends what audio_frame holds and starts it over. The sample count falls below the encoder's
    // frame size only for the remainder that finish sends, since AAC accepts a short frame just as
    // the last one.
    Result<void> send_audio_frame()
    {
        AVFrame& frame = *audio_frame;
        PELLIX_TRY(checked("av_frame_make_writable", av_frame_make_writable(&frame)));
        frame.nb_samples = audio_filled;
        frame.pts = audio_samples;
        audio_samples += audio_filled;
        audio_filled = 0;
        return send(*audio, *audio_stream, &frame);
    }

    // Turns away every step after a failure or a successful finish, a second finish included.
    Result<void> guard() const
    {
        if (failed)
            return std::unexpected(CoreError::platform("the movie failed before"));
        if (finished)
            return std::unexpected(CoreError::platform("the movie is already finished"));
        return {};
    }

    Result<void> open_video(const ExportMovieFormat& format);
    Result<void> open_audio();

    // Any failure leaves the writer broken: the muxer's state is unknown afterwards.
    template<typename Step>
    Result<void> step(Step&& body)
    {
        PELLIX_TRY(guard());
        Result<void> result = body();
        if (!result)
            failed = true;
        return result;
    }
};

// The order matters: flags and private options must be set before avcodec_open2, and the stream's
// parameters are copied after it because the codec headers exist only then.
Result<void> ExportMovieWriter::State::open_video(const ExportMovieFormat& format)
{
    State& state = *this;
    const Encoding encoding = encoding_of(format.codec);
    const AVCodec* codec = avcodec_find_encoder_by_name(encoding.encoder);
    if (codec == nullptr)
        return std::unexpected(CoreError::platform(std::string("FFmpeg has no ") + encoding.encoder + " encoder"));
    state.video.reset(avcodec_alloc_context3(codec));
    if (!state.video)
        return std::unexpected(call_failure("avcodec_alloc_context3", AVERROR(ENOMEM)));
    AVCodecContext& encoder = *state.video;
    encoder.width = format.width;
    encoder.height = format.height;
    // Pixel format and colour must agree with what make_picture sets on each picture.
    // AVCOL_RANGE_MPEG is the limited range.
    encoder.pix_fmt = AV_PIX_FMT_YUV420P;
    // A video pts counts pictures: at 30 fps, picture 45 is shown at 1.5 seconds.
    encoder.time_base = AVRational{1, format.fps};
    encoder.framerate = AVRational{format.fps, 1};
    encoder.color_primaries = AVCOL_PRI_BT709;
    encoder.color_trc = AVCOL_TRC_BT709;
    encoder.colorspace = AVCOL_SPC_BT709;
    encoder.color_range = AVCOL_RANGE_MPEG;
    // FFV1 keeps its defaults, since lossless coding has no bit rate to aim at.
    if (format.codec != ExportVideoCodec::Ffv1) {
        encoder.bit_rate = format.bitrate;
        // Keyframes at most two seconds apart, so a player seeks within two seconds.
        encoder.gop_size = 2 * format.fps;
        // Lets a keyframe follow another closely, for instance at a scene cut, without a minimum
        // distance.
        encoder.keyint_min = 1;
    }
    // mp4 and mov keep the codec headers once, in the file's header. The flag makes the encoder
    // put them in its extradata instead of repeating them in the stream.
    if (state.output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    PELLIX_TRY(set_options(encoder, format));
    PELLIX_TRY(checked("avcodec_open2", avcodec_open2(&encoder, codec, nullptr)));

    state.video_stream = avformat_new_stream(state.output.get(), nullptr);
    if (state.video_stream == nullptr)
        return std::unexpected(call_failure("avformat_new_stream", AVERROR(ENOMEM)));
    // Only a wish: avformat_write_header may replace it, which is why drain rescales.
    state.video_stream->time_base = encoder.time_base;
    state.video_stream->avg_frame_rate = encoder.framerate;
    state.video_stream->r_frame_rate = encoder.framerate;
    PELLIX_TRY(checked("avcodec_parameters_from_context",
        avcodec_parameters_from_context(state.video_stream->codecpar, &encoder)));
    // Must come after avcodec_parameters_from_context, which overwrites codec_tag.
    if (format.codec == ExportVideoCodec::Hevc)
        state.video_stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    return {};
}

// Opens the AAC encoder and allocates the single frame that write_audio fills again and again.
Result<void> ExportMovieWriter::State::open_audio()
{
    State& state = *this;
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (codec == nullptr)
        return std::unexpected(CoreError::platform("FFmpeg has no aac encoder"));
    state.audio.reset(avcodec_alloc_context3(codec));
    state.audio_frame.reset(av_frame_alloc());
    if (!state.audio || !state.audio_frame)
        return std::unexpected(call_failure("avcodec_alloc_context3", AVERROR(ENOMEM)));
    AVCodecContext& encoder = *state.audio;
    // Planar float: left samples lie in data[0] and right ones in data[1], as write_audio fills
    // them.
    encoder.sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder.sample_rate = audio_rate;
    encoder.bit_rate = audio_bitrate;
    encoder.time_base = AVRational{1, audio_rate};
    av_channel_layout_default(&encoder.ch_layout, 2);
    if (state.output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    PELLIX_TRY(checked("avcodec_open2", avcodec_open2(&encoder, codec, nullptr)));

    AVFrame& frame = *state.audio_frame;
    frame.format = AV_SAMPLE_FMT_FLTP;
    frame.sample_rate = audio_rate;
    // frame_size is known only after avcodec_open2, so the buffer is allocated below that call.
    frame.nb_samples = encoder.frame_size;
    PELLIX_TRY(checked("av_channel_layout_copy", av_channel_layout_copy(&frame.ch_layout, &encoder.ch_layout)));
    PELLIX_TRY(checked("av_frame_get_buffer", av_frame_get_buffer(&frame, 0)));

    state.audio_stream = avformat_new_stream(state.output.get(), nullptr);
    if (state.audio_stream == nullptr)
        return std::unexpected(call_failure("avformat_new_stream", AVERROR(ENOMEM)));
    state.audio_stream->time_base = encoder.time_base;
    return checked("avcodec_parameters_from_context",
        avcodec_parameters_from_context(state.audio_stream->codecpar, &encoder));
}

Result<ExportMovieWriter> ExportMovieWriter::create(const std::filesystem::path& path, const ExportMovieFormat& format)
{
    // 4:2:0 halves both sides for chroma, so libx264 refuses odd ones. A frame rate of zero would
    // give a time base of 1/0.
    if (format.width <= 0 || format.height <= 0 || format.width % 2 != 0 || format.height % 2 != 0 || format.fps <= 0)
        return std::unexpected(CoreError::platform("the movie needs an even size and a frame rate"));
    auto state = std::make_unique<State>();
    state->width = format.width;
    state->height = format.height;
    state->pictures.reset(av_buffer_pool_init(picture_layout(format.width, format.height).total, nullptr));
    if (!state->pictures)
        return std::unexpected(call_failure("av_buffer_pool_init", AVERROR(ENOMEM)));
    AVFormatContext* raw = nullptr;
    PELLIX_TRY(checked("avformat_alloc_output_context2",
        avformat_alloc_output_context2(&raw, nullptr, encoding_of(format.codec).muxer, nullptr)));
    state->output.reset(raw);
    state->packet.reset(av_packet_alloc());
    if (!state->packet)
        return std::unexpected(call_failure("av_packet_alloc", AVERROR(ENOMEM)));
    PELLIX_TRY(state->open_video(format));
    if (format.audio)
        PELLIX_TRY(state->open_audio());

    // Opened after the encoders, so a format they refuse leaves the file at the path untouched.
    PELLIX_TRY(checked("avio_open", open_output_file(&state->output->pb, path)));
    PELLIX_TRY(checked("avformat_write_header", avformat_write_header(state->output.get(), nullptr)));
    return ExportMovieWriter(std::move(state));
}

ExportMovieWriter::ExportMovieWriter(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

// Defaulted here, where State is complete, because unique_ptr needs the full type to delete it.
ExportMovieWriter::ExportMovieWriter(ExportMovieWriter&&) noexcept = default;
ExportMovieWriter& ExportMovieWriter::operator=(ExportMovieWriter&&) noexcept = default;
ExportMovieWriter::~ExportMovieWriter() = default;

// Reads only the size and the pool, which stay as create set them. The pool does its own locking,
// so this can run while another thread writes.
Result<Frame> ExportMovieWriter::make_picture() const
{
    const State& state = *m_state;
    Frame frame(av_frame_alloc());
    if (!frame)
        return std::unexpected(call_failure("av_frame_alloc", AVERROR(ENOMEM)));
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = state.width;
    frame->height = state.height;
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    // The frame owns this reference, and the buffer returns to the pool when the last one goes. A
    // counted buffer also lets the encoder keep the picture without copying it.
    frame->buf[0] = av_buffer_pool_get(state.pictures.get());
    if (frame->buf[0] == nullptr)
        return std::unexpected(call_failure("av_buffer_pool_get", AVERROR(ENOMEM)));
    const PictureLayout layout = picture_layout(state.width, state.height);
    std::uint8_t* base = frame->buf[0]->data;
    frame->data[0] = base;
    frame->data[1] = base + layout.chroma_offset;
    frame->data[2] = base + layout.chroma_offset + layout.chroma_size;
    frame->linesize[0] = layout.luma_stride;
    frame->linesize[1] = layout.chroma_stride;
    frame->linesize[2] = layout.chroma_stride;
    return frame;
}

// Takes over the picture, which must not be null, and drops its own reference on return. index
// becomes the pts, so it has to rise from call to call.
Result<void> ExportMovieWriter::write_video(Frame picture, std::int64_t index)
{
    State& state = *m_state;
    return state.step([&]() -> Result<void> {
        picture->pts = index;
        return state.send(*state.video, *state.video_stream, picture.get());
    });
}

// Splits the interleaved samples into the two planes, sending the frame each time it fills up.
// With a frame size of 1024 and 1000 samples waiting, 100 new ones are taken as 24, which sends
// the frame, and then 76.
Result<void> ExportMovieWriter::write_audio(std::span<const float> interleaved)
{
    State& state = *m_state;
    // Tested outside step, so this error doesn't mark the movie as failed.
    if (!state.audio)
        return std::unexpected(CoreError::platform("the movie has no audio track"));
    return state.step([&]() -> Result<void> {
        AVFrame& frame = *state.audio_frame;
        const int capacity = state.audio->frame_size;
        std::size_t at = 0;
        // A last value without a partner is left out.
        const std::size_t frames = interleaved.size() / 2;
        while (at < frames) {
            // The encoder may still hold the samples sent last. This gives the frame a buffer of
            // its own when they are shared, so new samples don't overwrite those.
            if (state.audio_filled == 0)
                PELLIX_TRY(checked("av_frame_make_writable", av_frame_make_writable(&frame)));
            const std::size_t take = std::min<std::size_t>(frames - at, static_cast<std::size_t>(capacity - state.audio_filled));
            auto* left = reinterpret_cast<float*>(frame.data[0]) + state.audio_filled;
            auto* right = reinterpret_cast<float*>(frame.data[1]) + state.audio_filled;
            for (std::size_t i = 0; i < take; ++i) {
                left[i] = interleaved[2 * (at + i)];
                right[i] = interleaved[2 * (at + i) + 1];
            }
            at += take;
            state.audio_filled += static_cast<int>(take);
            state.audio_handed += static_cast<std::int64_t>(take);
            if (state.audio_filled == capacity)
                PELLIX_TRY(state.send_audio_frame());
        }
        return {};
    });
}

// Includes samples still waiting in audio_frame, so it can run ahead of what has been encoded.
// 72000 samples per channel give 1.5.
double ExportMovieWriter::audio_seconds() const
{
    return static_cast<double>(m_state->audio_handed) / audio_rate;
}

Result<void> ExportMovieWriter::finish()
{
    State& state = *m_state;
    PELLIX_TRY(state.step([&]() -> Result<void> {
        PELLIX_TRY(state.send(*state.video, *state.video_stream, nullptr));
        if (state.audio) {
            // The remainder has to go before the null frame, after which the encoder takes no more
            // input.
            if (state.audio_filled > 0)
                PELLIX_TRY(state.send_audio_frame());
            PELLIX_TRY(state.send(*state.audio, *state.audio_stream, nullptr));
        }
        PELLIX_TRY(checked("av_write_trailer", av_write_trailer(state.output.get())));
        // Closing as a checked step lets an error in ending the file reach the caller.
        return checked("avio_closep", avio_closep(&state.output->pb));
    }));
    // Reached only on success; a finish that fails has set failed instead.
    state.finished = true;
    return {};
}

} // namespace pellix_bridge::platform::ffmpeg
