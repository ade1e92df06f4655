/*
 * Inspects movie files for tests. Stream metadata comes from running ffprobe and parsing its JSON;
 * samples, picture brightness and packet times come from reading the movie through libav in this
 * process. The decoding functions share one path: open the movie, open a decoder for the chosen
 * stream, then pass each decoded frame to a callback that collects the result. Packet times skip
 * the decoder and read the container alone. A movie or stream that cannot be opened gives an empty
 * result, not an error, and every call opens the movie again, so calls share no state.
 */
#include "pellix_testing/media_check.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "pellix_testing/run_program.hpp"

namespace pellix_testing {

namespace {

// The libav release functions take the address of a pointer so that they can null it. Here that is
// the by-value parameter, which is enough because the unique_ptr gives up its own copy.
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
    // On failure libav frees the context itself, so ownership passes to the unique_ptr only after
    // success.
    if (avformat_open_input(&raw, movie.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    // Reads ahead to fill in codec parameters that the header may lack. The packets read here are
    // buffered and still come out of av_read_frame later.
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return nullptr;
    return input;
}

// Appends one channel of the frame as floats, or nothing when the frame has no such channel.
void append_channel(const AVFrame& frame, int channel, std::vector<float>& samples)
{
    const auto format = static_cast<AVSampleFormat>(frame.format);
    if (channel < 0 || channel >= frame.ch_layout.nb_channels)
        return;
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    // Planar audio has one plane per channel, interleaved audio puts all channels in plane 0. For
    // channel 1 of stereo, planar reads plane 1 at 0, 1, 2 and interleaved reads plane 0 at 1, 3,
    // 5.
    const int step = planar ? 1 : frame.ch_layout.nb_channels;
    const std::uint8_t* plane = frame.extended_data[planar ? channel : 0];
    const int first = planar ? 0 : channel;
    for (int index = 0; index < frame.nb_samples; ++index) {
        const int at = first + index * step;
        switch (format) {
        case AV_SAMPLE_FMT_FLTP:
        case AV_SAMPLE_FMT_FLT:
            samples.push_back(reinterpret_cast<const float*>(plane)[at]);
            break;
        case AV_SAMPLE_FMT_S16P:
        case AV_SAMPLE_FMT_S16:
            // Maps 16-bit samples to the float range from -1 up to just below 1: -32768 becomes
            // -1.0 and 16384 becomes 0.5.
            samples.push_back(reinterpret_cast<const std::int16_t*>(plane)[at] / 32768.0F);
            break;
        default:
            // The format is the same for the whole frame, so another format leaves at the first
            // sample with nothing appended.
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
    // With exceptions off, malformed text gives a discarded value. It contains no "streams", so
    // the two functions below treat it like a failed run.
    return nlohmann::json::parse(result.output, nullptr, false);
}

// The result points into `probe`, so it is valid only while that object lives unchanged. Null
// means no video stream.
const nlohmann::json* video_stream(const nlohmann::json& probe)
{
    if (!probe.contains("streams"))
        return nullptr;
    for (const auto& stream : probe["streams"]) {
        if (stream["codec_type"] == "video")
            return &stream;
    }
    return nullptr;
}

std::size_t audio_streams(const nlohmann::json& probe)
{
    std::size_t count = 0;
    if (!probe.contains("streams"))
        return count;
    for (const auto& stream : probe["streams"])
        count += stream["codec_type"] == "audio" ? 1 : 0;
    return count;
}

namespace {

// A decoder for the stream, opened; null when there is none.
std::unique_ptr<AVCodecContext, CodecFreer> open_decoder(const AVFormatContext& input, int stream_index)
{
    if (stream_index < 0 || stream_index >= static_cast<int>(input.nb_streams))
        return nullptr;
    const AVCodecParameters& parameters = *input.streams[stream_index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    // The parameters go in before the decoder is opened, because opening reads them, codec
    // extradata included. Without a decoder for the codec id, `codec` is null and avcodec_open2
    // fails.
    if (!decoder || avcodec_parameters_to_context(decoder.get(), &parameters) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    return decoder;
}

// Decodes every packet of the stream, the decoder's delayed frames included, and hands each
// frame to `take` in the decoder's output order.
template <typename Take>
void decode_stream(AVFormatContext& input, AVCodecContext& decoder, int stream_index, Take take)
{
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    const auto receive = [&] {
        // One packet can give no frame, one or several, so the decoder is emptied after each
        // packet. That also keeps it ready to accept the next one.
        while (avcodec_receive_frame(&decoder, frame.get()) == 0) {
            // The frame is reused, so `take` must copy what it wants to keep before it returns.
            take(*frame);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(&input, packet.get()) >= 0) {
        if (packet->stream_index == stream_index && avcodec_send_packet(&decoder, packet.get()) == 0)
            receive();
        // Runs for packets of other streams too; each read hands over a reference that has to be
        // dropped.
        av_packet_unref(packet.get());
    }
    // A null packet tells the decoder that the input has ended, and it then releases the frames it
    // was holding back.
    avcodec_send_packet(&decoder, nullptr);
    receive();
}

double frame_seconds(const AVFrame& frame, const AVStream& stream)
{
    // Timestamps count units of the stream's time base: 3000 at 1/90000 is about 0.033 seconds.
    // Callers rule out AV_NOPTS_VALUE first, since it would turn into a huge negative time.
    return static_cast<double>(frame.best_effort_timestamp) * av_q2d(stream.time_base);
}

// Averages plane 0, read as one byte per pixel, and gives 0 for a frame without area rather than
// dividing by zero.
double mean_luma(const AVFrame& frame)
{
    double sum = 0;
    for (int y = 0; y < frame.height; ++y) {
        // Rows are linesize bytes apart, which can be more than the width because of padding.
        const std::uint8_t* row = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
        for (int x = 0; x < frame.width; ++x)
            sum += row[x];
    }
    return frame.width > 0 && frame.height > 0 ? sum / (static_cast<double>(frame.width) * frame.height) : 0;
}

} // namespace

TimedAudio decode_timed_audio(const std::filesystem::path& movie, int stream_index, int channel)
{
    TimedAudio audio;
    auto input = open(movie);
    if (!input)
        return audio;
    auto decoder = open_decoder(*input, stream_index);
    if (!decoder)
        return audio;
    // open_decoder has checked the index against the number of streams, so this access is in
    // range.
    const AVStream& stream = *input->streams[stream_index];
    bool started = false;
    decode_stream(*input, *decoder, stream_index, [&](const AVFrame& frame) {
        // The decoder drops the encoder's priming and moves the first frame's time past it.
        if (!started && frame.best_effort_timestamp != AV_NOPTS_VALUE)
            audio.start_seconds = frame_seconds(frame, stream);
        // Set even when the first frame has no time, so a later frame's time is not mistaken for
        // the start.
        started = true;
        append_channel(frame, channel, audio.samples);
    });
    return audio;
}

std::vector<float> decode_audio(const std::filesystem::path& movie, int stream_index)
{
    return decode_timed_audio(movie, stream_index).samples;
}

std::vector<PictureBrightness> picture_brightness(const std::filesystem::path& movie, int stream_index)
{
    std::vector<PictureBrightness> pictures;
    auto input = open(movie);
    if (!input)
        return pictures;
    auto decoder = open_decoder(*input, stream_index);
    if (!decoder)
        return pictures;
    const AVStream& stream = *input->streams[stream_index];
    bool yuv = true;
    decode_stream(*input, *decoder, stream_index, [&](const AVFrame& frame) {
        const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
        // Once one frame fails this test, `yuv` stays false for the rest of the stream and the
        // pictures gathered so far are dropped below. The result is therefore complete or empty.
        yuv = yuv && format != nullptr && (format->flags & AV_PIX_FMT_FLAG_RGB) == 0 && format->comp[0].depth == 8;
        if (yuv && frame.best_effort_timestamp != AV_NOPTS_VALUE)
            pictures.push_back({frame_seconds(frame, stream), mean_luma(frame)});
    });
    if (!yuv)
        pictures.clear();
    std::ranges::sort(pictures, {}, &PictureBrightness::time_seconds);
    return pictures;
}

namespace {

// Lists times in file order, which is decoding order. With reordered pictures they can step back,
// such as 0, 0.12, 0.04, 0.08.
std::vector<double> times_of(const std::filesystem::path& movie, int stream_index, bool keyframes_only)
{
    std::vector<double> times;
    auto input = open(movie);
    if (!input)
        return times;
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const bool wanted = !keyframes_only || (packet->flags & AV_PKT_FLAG_KEY) != 0;
        // A packet's stream index names an existing stream, so comparing it first keeps the
        // streams access in range for any argument.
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
