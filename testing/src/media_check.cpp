#include "pellix_testing/media_check.hpp"

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "pellix_testing/run_program.hpp"

namespace pellix_testing {

namespace {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

std::unique_ptr<AVFormatContext, InputCloser> open(const std::filesystem::path& movie)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, movie.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return nullptr;
    return input;
}

void append_channel(const AVFrame& frame, std::vector<float>& samples)
{
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int step = planar ? 1 : frame.ch_layout.nb_channels;
    for (int index = 0; index < frame.nb_samples; ++index) {
        const int at = index * step;
        switch (format) {
        case AV_SAMPLE_FMT_FLTP:
        case AV_SAMPLE_FMT_FLT:
            samples.push_back(reinterpret_cast<const float*>(frame.data[0])[at]);
            break;
        case AV_SAMPLE_FMT_S16P:
        case AV_SAMPLE_FMT_S16:
            samples.push_back(reinterpret_cast<const std::int16_t*>(frame.data[0])[at] / 32768.0F);
            break;
        default:
            return;
        }
    }
}

} // namespace

nlohmann::json ffprobe(const std::filesystem::path& movie)
{
    const ProgramResult result = run_program({"ffprobe", "-v", "error", "-show_entries",
        "stream=index,codec_name,codec_type,width,height,sample_rate,channels:format=duration", "-of", "json",
        movie.string()});
    if (result.exit_code != 0)
        return nullptr;
    return nlohmann::json::parse(result.output, nullptr, false);
}

std::vector<float> decode_audio(const std::filesystem::path& movie, int stream_index)
{
    std::vector<float> samples;
    auto input = open(movie);
    if (!input || stream_index >= static_cast<int>(input->nb_streams))
        return samples;
    const AVCodecParameters& parameters = *input->streams[stream_index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), &parameters) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return samples;
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            append_channel(*frame, samples);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream_index && avcodec_send_packet(decoder.get(), packet.get()) == 0)
            receive();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return samples;
}

namespace {

std::vector<double> times_of(const std::filesystem::path& movie, int stream_index, bool keyframes_only)
{
    std::vector<double> times;
    auto input = open(movie);
    if (!input)
        return times;
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const bool wanted = !keyframes_only || (packet->flags & AV_PKT_FLAG_KEY) != 0;
        if (packet->stream_index == stream_index && packet->pts != AV_NOPTS_VALUE && wanted)
            times.push_back(static_cast<double>(packet->pts) * av_q2d(input->streams[stream_index]->time_base));
        av_packet_unref(packet.get());
    }
    return times;
}

} // namespace

std::vector<double> packet_times(const std::filesystem::path& movie, int stream_index)
{
    return times_of(movie, stream_index, false);
}

std::vector<double> keyframe_times(const std::filesystem::path& movie, int stream_index)
{
    return times_of(movie, stream_index, true);
}

} // namespace pellix_testing
