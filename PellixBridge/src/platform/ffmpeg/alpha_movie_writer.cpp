/*
 * Writes a one-track QuickTime movie through FFmpeg's muxer. Frames arrive along one of two paths,
 * fixed at creation: our own encoder's bytes are wrapped into a packet directly, while pictures
 * for prores_aw go through an FFmpeg codec context that is drained after each one. Both paths end
 * in mux(), which sets the duration, converts the time stamps and hands the packet over. The calls
 * go create, then any number of writes, then finish, after which writes are refused.
 */
#include "platform/ffmpeg/alpha_movie_writer.hpp"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codec/prores/encoder.hpp"
#include "platform/ffmpeg/av_error.hpp"
#include "platform/ffmpeg/handles.hpp"

namespace pellix_bridge::platform::ffmpeg {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// Turns FFmpeg's convention of negative error codes into a Result naming the call; zero and
// positive codes both count as success.
Result<void> checked(const char* call, int code)
{
    if (code < 0)
        return std::unexpected(call_failure(call, code));
    return {};
}

} // namespace

// After a successful create exactly one of `encoder` and `own` is set, and the write methods tell
// the two paths apart by that. `packet` is shared by both paths and reused for each frame.
struct AlphaMovieWriter::State {
    OutputFormat output;
    CodecContext encoder; // prores_aw's; none with our own encoder
    std::optional<codec::prores::Encoder> own;
    std::vector<std::uint8_t> own_frame;
    AVStream* stream = nullptr;
    AVRational time_base{1, 1};
    std::optional<AlphaPicture> picture;
    Packet packet;
    // The nominal length of a frame in units of time_base; stays 0 when no usable frame rate was
    // given.
    std::int64_t frame_ticks = 0;
    bool finished = false;

    Result<void> open_own(const AlphaMovieFormat& format);
    Result<void> open_prores_aw(const AlphaMovieFormat& format);

    Result<void> mux()
    {
        // Done before the rescaling below, because frame_ticks counts in the caller's time base,
        // not the stream's.
        if (packet->duration <= 0)
            packet->duration = frame_ticks;
        // avformat_write_header may replace the stream's time base with one of the muxer's
        // choosing, so the stamps are converted even though create asked for the same base.
        av_packet_rescale_ts(packet.get(), time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes over the packet's reference and leaves the packet blank, ready for the next frame.
        return checked("av_interleaved_write_frame", av_interleaved_write_frame(output.get(), packet.get()));
    }

    // Moves the finished packets from prores_aw to the muxer until it has no more for now.
    Result<void> drain()
    {
        for (;;) {
            const int received = avcodec_receive_packet(encoder.get(), packet.get());
            // EAGAIN means the encoder wants another picture first, EOF that it was flushed and is
            // empty; neither is a failure.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return {};
            PELLIX_TRY(checked("avcodec_receive_packet", received));
            PELLIX_TRY(mux());
        }
    }
};

Result<void> AlphaMovieWriter::State::open_own(const AlphaMovieFormat& format)
{
    own = PELLIX_TRY(codec::prores::Encoder::create(format.width, format.height));
    // No codec context exists on this path to copy from, so what the muxer needs to know about the
    // track is filled in by hand.
    AVCodecParameters& parameters = *stream->codecpar;
    parameters.codec_type = AVMEDIA_TYPE_VIDEO;
    parameters.codec_id = AV_CODEC_ID_PRORES;
    parameters.codec_tag = MKTAG('a', 'p', '4', 'h');
    parameters.profile = FF_PROFILE_PRORES_4444;
    parameters.format = AV_PIX_FMT_YUVA444P10LE;
    parameters.width = format.width;
    parameters.height = format.height;
    parameters.color_range = AVCOL_RANGE_MPEG;
    parameters.color_space = AVCOL_SPC_SMPTE170M;
    parameters.bits_per_coded_sample = 32; // colour with alpha, as QuickTime counts it
    return {};
}

Result<void> AlphaMovieWriter::State::open_prores_aw(const AlphaMovieFormat& format)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("prores_aw");
    if (codec == nullptr)
        return std::unexpected(CoreError::platform("FFmpeg has no prores_aw encoder"));
    encoder.reset(avcodec_alloc_context3(codec));
    if (!encoder)
        return std::unexpected(call_failure("avcodec_alloc_context3", AVERROR(ENOMEM)));

    AVCodecContext& context = *encoder;
    context.width = format.width;
    context.height = format.height;
    context.pix_fmt = AV_PIX_FMT_YUVA444P10LE;
    // The same base as the caller's ticks, so the packets come out in the unit mux() converts
    // from.
    context.time_base = time_base;
    context.color_range = AVCOL_RANGE_MPEG;
    context.colorspace = AVCOL_SPC_SMPTE170M;
    context.profile = FF_PROFILE_PRORES_4444;
    context.thread_count = format.encoder_threads;
    context.thread_type = FF_THREAD_FRAME;
    if (format.frame_rate > 0 && std::isfinite(format.frame_rate))
        context.framerate = av_d2q(format.frame_rate, 1 << 16);
    // Must be set before avcodec_open2, as the encoder decides there where its header data goes.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    PELLIX_TRY(checked("avcodec_open2", avcodec_open2(&context, codec, nullptr)));
    // Copied only after opening, when the encoder has settled its parameters.
    return checked("avcodec_parameters_from_context", avcodec_parameters_from_context(stream->codecpar, &context));
}

Result<AlphaMovieWriter> AlphaMovieWriter::create(const std::filesystem::path& path, const AlphaMovieFormat& format)
{
    auto state = std::make_unique<State>();
    AVFormatContext* raw = nullptr;
    PELLIX_TRY(checked("avformat_alloc_output_context2", avformat_alloc_output_context2(&raw, nullptr, "mov", nullptr)));
    state->output.reset(raw);

    state->packet.reset(av_packet_alloc());
    if (!state->packet)
        return std::unexpected(call_failure("av_packet_alloc", AVERROR(ENOMEM)));
    state->time_base = AVRational{format.time_base_num, format.time_base_den};
    // With a time base of 1/600 and 30 frames per second this is 600 / (1 × 30) = 20 ticks.
    if (format.frame_rate > 0 && std::isfinite(format.frame_rate))
        state->frame_ticks = std::llround(format.time_base_den / (format.time_base_num * format.frame_rate));
    state->stream = avformat_new_stream(state->output.get(), nullptr);
    if (state->stream == nullptr)
        return std::unexpected(call_failure("avformat_new_stream", AVERROR(ENOMEM)));
    state->stream->time_base = state->time_base;
    if (format.encoder == AlphaEncoder::own)
        PELLIX_TRY(state->open_own(format));
    else
        PELLIX_TRY(state->open_prores_aw(format));

    // "file:" keeps a name like "concat:a|b" from choosing a protocol of its own.
    const std::string url = "file:" + path.native();
    // Opening replaces an existing file, so it waits until the encoder is set up: a failure before
    // this point leaves the old file as it was. The header comes after it, since it needs both the
    // output and the stream's parameters.
    PELLIX_TRY(checked("avio_open", avio_open(&state->output->pb, url.c_str(), AVIO_FLAG_WRITE)));
    PELLIX_TRY(checked("avformat_write_header", avformat_write_header(state->output.get(), nullptr)));
    return AlphaMovieWriter(std::move(state));
}

AlphaMovieWriter::AlphaMovieWriter(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

// Defaulted here rather than in the header because unique_ptr can destroy a State only where its
// definition is known.
AlphaMovieWriter::AlphaMovieWriter(AlphaMovieWriter&&) noexcept = default;
AlphaMovieWriter& AlphaMovieWriter::operator=(AlphaMovieWriter&&) noexcept = default;
AlphaMovieWriter::~AlphaMovieWriter() = default;

Result<void> AlphaMovieWriter::write(const std::uint8_t* rgba, std::size_t stride, std::int64_t ticks)
{
    State& state = *m_state;
    if (state.own) {
        // Tested before encoding so that no work is spent on a frame write_encoded would refuse.
        if (state.finished)
            return std::unexpected(CoreError::platform("the cut-out movie is already finished"));
        PELLIX_TRY(state.own->encode(rgba, stride, state.own_frame));
        return write_encoded(state.own_frame, ticks);
    }
    // Made on the first call, so a caller that brings its own pictures never pays for this one.
    if (!state.picture)
        state.picture = PELLIX_TRY(AlphaPicture::create(state.encoder->width, state.encoder->height));
    PELLIX_TRY(state.picture->fill(rgba, stride));
    return write(*state.picture, ticks);
}

Result<void> AlphaMovieWriter::write(const AlphaPicture& picture, std::int64_t ticks)
{
    State& state = *m_state;
    if (state.finished)
        return std::unexpected(CoreError::platform("the cut-out movie is already finished"));
    if (!state.encoder)
        return std::unexpected(CoreError::platform("the cut-out movie takes RGBA pictures or encoded frames"));
    if (picture.width() != state.encoder->width || picture.height() != state.encoder->height)
        return std::unexpected(CoreError::platform("the picture is not the cut-out movie's size"));
    picture.frame()->pts = ticks;
    // The encoder takes a reference to the picture's buffer, not a copy.
    PELLIX_TRY(checked("avcodec_send_frame", avcodec_send_frame(state.encoder.get(), picture.frame())));
    // Emptying the encoder after each picture leaves it ready to accept the next, so
    // avcodec_send_frame need not be retried.
    return state.drain();
}

Result<void> AlphaMovieWriter::write_encoded(std::span<const std::uint8_t> frame, std::int64_t ticks)
{
    State& state = *m_state;
    if (state.finished)
        return std::unexpected(CoreError::platform("the cut-out movie is already finished"));
    if (!state.own)
        return std::unexpected(CoreError::platform("the cut-out movie's encoder is FFmpeg's"));
    // av_new_packet takes an int and adds the padding to it, so the sum has to fit as well.
    if (frame.size() > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return std::unexpected(CoreError::platform("the encoded frame is too large"));
    // av_new_packet sets the packet up afresh without freeing a buffer it may still hold.
    av_packet_unref(state.packet.get());
    PELLIX_TRY(checked("av_new_packet", av_new_packet(state.packet.get(), static_cast<int>(frame.size()))));
    std::memcpy(state.packet->data, frame.data(), frame.size());
    state.packet->pts = ticks;
    // Frames are stored in the order they are shown, so both stamps are equal. The muxer expects
    // rising decoding stamps, so `ticks` must rise from call to call.
    state.packet->dts = ticks;
    // Each ProRes frame decodes on its own, so a player may start at any of them.
    state.packet->flags |= AV_PKT_FLAG_KEY;
    return state.mux();
}

Result<void> AlphaMovieWriter::finish()
{
    State& state = *m_state;
    if (state.finished)
        return {};
    // Set before the steps that can fail, so whatever their outcome, later writes are refused and
    // a second finish does nothing.
    state.finished = true;
    if (state.encoder) {
        // A null frame tells the encoder that no more input comes, which releases the pictures its
        // threads still hold.
        PELLIX_TRY(checked("avcodec_send_frame", avcodec_send_frame(state.encoder.get(), nullptr)));
        PELLIX_TRY(state.drain());
    }
    // The trailer must follow the last packet, and the file may be closed only after the trailer
    // is written.
    PELLIX_TRY(checked("av_write_trailer", av_write_trailer(state.output.get())));
    PELLIX_TRY(checked("avio_closep", avio_closep(&state.output->pb)));
    return {};
}

} // namespace pellix_bridge::platform::ffmpeg
