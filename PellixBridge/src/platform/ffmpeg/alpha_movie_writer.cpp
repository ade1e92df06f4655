#include "platform/ffmpeg/alpha_movie_writer.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "platform/ffmpeg/av_error.hpp"
#include "platform/ffmpeg/handles.hpp"

namespace pellix_bridge::platform::ffmpeg {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

Result<void> checked(const char* call, int code)
{
    if (code < 0)
        return std::unexpected(call_failure(call, code));
    return {};
}

} // namespace

struct AlphaMovieWriter::State {
    OutputFormat output;
    CodecContext encoder;
    AVStream* stream = nullptr;
    std::optional<AlphaPicture> picture;
    Packet packet;
    std::int64_t frame_ticks = 0;
    bool finished = false;

    Result<void> drain()
    {
        for (;;) {
            const int received = avcodec_receive_packet(encoder.get(), packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return {};
            PELLIX_TRY(checked("avcodec_receive_packet", received));
            if (packet->duration <= 0)
                packet->duration = frame_ticks;
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            PELLIX_TRY(checked("av_interleaved_write_frame", av_interleaved_write_frame(output.get(), packet.get())));
        }
    }
};

Result<AlphaMovieWriter> AlphaMovieWriter::create(const std::filesystem::path& path, const AlphaMovieFormat& format)
{
    auto state = std::make_unique<State>();
    AVFormatContext* raw = nullptr;
    PELLIX_TRY(checked("avformat_alloc_output_context2", avformat_alloc_output_context2(&raw, nullptr, "mov", nullptr)));
    state->output.reset(raw);

    // FFmpeg's two ProRes encoders write the same 4444 profile with alpha, and prores_aw needs
    // about 40% of prores_ks's processor time a frame: the encoder is most of a cut-out's cost.
    const AVCodec* codec = avcodec_find_encoder_by_name("prores_aw");
    if (codec == nullptr)
        return std::unexpected(CoreError::platform("FFmpeg has no prores_aw encoder"));
    state->encoder.reset(avcodec_alloc_context3(codec));
    state->packet.reset(av_packet_alloc());
    if (!state->encoder || !state->packet)
        return std::unexpected(call_failure("avcodec_alloc_context3", AVERROR(ENOMEM)));

    AVCodecContext& encoder = *state->encoder;
    encoder.width = format.width;
    encoder.height = format.height;
    encoder.pix_fmt = AV_PIX_FMT_YUVA444P10LE;
    encoder.time_base = AVRational{format.time_base_num, format.time_base_den};
    encoder.color_range = AVCOL_RANGE_MPEG;
    encoder.colorspace = AVCOL_SPC_SMPTE170M;
    encoder.profile = FF_PROFILE_PRORES_4444;
    encoder.thread_count = format.encoder_threads;
    encoder.thread_type = FF_THREAD_FRAME;
    if (format.frame_rate > 0 && std::isfinite(format.frame_rate)) {
        encoder.framerate = av_d2q(format.frame_rate, 1 << 16);
        state->frame_ticks = std::llround(format.time_base_den / (format.time_base_num * format.frame_rate));
    }
    if (state->output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    PELLIX_TRY(checked("avcodec_open2", avcodec_open2(&encoder, codec, nullptr)));

    state->stream = avformat_new_stream(state->output.get(), nullptr);
    if (state->stream == nullptr)
        return std::unexpected(call_failure("avformat_new_stream", AVERROR(ENOMEM)));
    state->stream->time_base = encoder.time_base;
    PELLIX_TRY(checked("avcodec_parameters_from_context",
        avcodec_parameters_from_context(state->stream->codecpar, &encoder)));

    // "file:" keeps a name like "concat:a|b" from choosing a protocol of its own.
    const std::string url = "file:" + path.native();
    PELLIX_TRY(checked("avio_open", avio_open(&state->output->pb, url.c_str(), AVIO_FLAG_WRITE)));
    PELLIX_TRY(checked("avformat_write_header", avformat_write_header(state->output.get(), nullptr)));
    return AlphaMovieWriter(std::move(state));
}

AlphaMovieWriter::AlphaMovieWriter(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

AlphaMovieWriter::AlphaMovieWriter(AlphaMovieWriter&&) noexcept = default;
AlphaMovieWriter& AlphaMovieWriter::operator=(AlphaMovieWriter&&) noexcept = default;
AlphaMovieWriter::~AlphaMovieWriter() = default;

Result<void> AlphaMovieWriter::write(const std::uint8_t* rgba, std::size_t stride, std::int64_t ticks)
{
    State& state = *m_state;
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
    if (picture.width() != state.encoder->width || picture.height() != state.encoder->height)
        return std::unexpected(CoreError::platform("the picture is not the cut-out movie's size"));
    picture.frame()->pts = ticks;
    // The encoder takes a reference to the picture's buffer, not a copy.
    PELLIX_TRY(checked("avcodec_send_frame", avcodec_send_frame(state.encoder.get(), picture.frame())));
    return state.drain();
}

Result<void> AlphaMovieWriter::finish()
{
    State& state = *m_state;
    if (state.finished)
        return {};
    state.finished = true;
    PELLIX_TRY(checked("avcodec_send_frame", avcodec_send_frame(state.encoder.get(), nullptr)));
    PELLIX_TRY(state.drain());
    PELLIX_TRY(checked("av_write_trailer", av_write_trailer(state.output.get())));
    PELLIX_TRY(checked("avio_closep", avio_closep(&state.output->pb)));
    return {};
}

} // namespace pellix_bridge::platform::ffmpeg
