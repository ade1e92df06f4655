/*
 * Reads a camera through libavdevice, decodes its packets with libavcodec and converts each
 * picture to NV12 with swscale. Opening goes in order from input to video stream to decoder, and a
 * failure at any step returns an error while the owning pointers release what was already opened.
 * From then on deliver_next does the work: it polls for a packet, settles its time, feeds the
 * decoder and passes each decoded picture to deliver_frame. Packet, frame, scaler and output
 * buffer are reused from call to call, so calls must not overlap.
 */
#include "devices/v4l2_source.hpp"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "pellix_core/media/sample.hpp"
#include "pellix_core/result.hpp"
#include "pellix_core/time/host_clock.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace pellix_bridge::devices {
namespace {

using pellix_core::time::host_time_ns;

template <class T>
using OpenResult = std::expected<T, V4l2OpenError>;

// A non-blocking device answers "not yet" this often while the capture waits for a frame.
constexpr std::chrono::milliseconds poll_interval{5};
constexpr std::int64_t nanoseconds_per_microsecond = 1'000;
// A kernel time further than this from now is not on the host clock (a driver stamping wall time).
constexpr std::int64_t host_clock_tolerance_ns = 1'000'000'000;
constexpr std::size_t scaled_tail_bytes = 64;

// FFmpeg's closing functions take the address of a pointer so that they can null it; here they
// null only the deleter's own copy.
struct CloseInput {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct FreeCodec {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FreePacket {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FreeFrame {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct FreeScaler {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

std::string av_text(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE]{};
    // The result can be ignored: for an unknown code av_strerror still writes a generic text.
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg hands on system errors as negated errno values, hence the comparison with AVERROR. Codes
// outside the three named here, such as ENOMEM, become Other and keep their text.
std::unexpected<V4l2OpenError> open_error(int code)
{
    OpenFailure failure = OpenFailure::Other;
    if (code == AVERROR(EACCES) || code == AVERROR(EPERM))
        failure = OpenFailure::Refused;
    else if (code == AVERROR(EBUSY))
        failure = OpenFailure::Busy;
    return std::unexpected(V4l2OpenError{failure, av_text(code)});
}

std::unexpected<V4l2OpenError> open_error(std::string message)
{
    return std::unexpected(V4l2OpenError{OpenFailure::Other, std::move(message)});
}

class V4l2Source final : public CaptureSource {
public:
    V4l2Source(std::unique_ptr<AVFormatContext, CloseInput> input, std::unique_ptr<AVCodecContext, FreeCodec> decoder,
        int stream_index)
        : m_input(std::move(input))
        , m_decoder(std::move(decoder))
        , m_stream_index(stream_index)
        , m_packet(av_packet_alloc())
        , m_frame(av_frame_alloc())
    {
    }

    SourceStep deliver_next(std::stop_token stop, const SampleSink& sink) override
    {
        // The constructor cannot report a failed allocation, so it shows up here as a source that
        // has ended.
        if (!m_packet || !m_frame)
            return SourceStep::Ended;
        while (!stop.stop_requested()) {
            int status = av_read_frame(m_input.get(), m_packet.get());
            if (status == AVERROR(EAGAIN)) {
                // A stop does not interrupt this sleep; the loop notices it after one poll
                // interval at most.
                std::this_thread::sleep_for(poll_interval);
                continue;
            }
            // Anything else, ENODEV above all, means the camera is gone.
            if (status < 0)
                return SourceStep::Ended;
            // Read before decoding, so that the time the decoder takes does not count as capture
            // delay.
            std::int64_t arrival_ns = host_time_ns();
            // Must come before the unref below, which resets the packet and its pts.
            std::int64_t pts_ns = capture_time_ns(arrival_ns);
            bool ours = m_packet->stream_index == m_stream_index;
            // The decoder keeps its own reference to whatever data it still needs, so the packet
            // can be released straight away, whether or not it was accepted.
            int sent = ours ? avcodec_send_packet(m_decoder.get(), m_packet.get()) : 0;
            av_packet_unref(m_packet.get());
            // A corrupt frame (a torn MJPEG picture) is skipped, not fatal.
            if (!ours || sent < 0)
                continue;
            // Empties the decoder before the next packet is sent. One packet may give no picture
            // at all, and the call still returns Continue.
            while (avcodec_receive_frame(m_decoder.get(), m_frame.get()) == 0) {
                deliver_frame(pts_ns, sink);
                av_frame_unref(m_frame.get());
            }
            return SourceStep::Continue;
        }
        // A requested stop is not the end of the source; Ended is kept for a failed read or a
        // failed allocation.
        return SourceStep::Continue;
    }

private:
    // libavdevice passes the kernel's buffer time through in microseconds; drivers stamp it on the
    // monotonic clock, the host clock. The arrival time stands in for one that is not.
    std::int64_t capture_time_ns(std::int64_t arrival_ns) const
    {
        if (m_packet->pts == AV_NOPTS_VALUE)
            return arrival_ns;
        std::int64_t kernel_ns = m_packet->pts * nanoseconds_per_microsecond;
        // A buffer stamped 5,000,000 µs and read at 5.02 s is 20 ms away and keeps its kernel
        // time. A wall-clock stamp lies far beyond the tolerance and gives way to the arrival
        // time.
        std::int64_t distance = kernel_ns > arrival_ns ? kernel_ns - arrival_ns : arrival_ns - kernel_ns;
        return distance <= host_clock_tolerance_ns ? kernel_ns : arrival_ns;
    }

    void deliver_frame(std::int64_t pts_ns, const SampleSink& sink)
    {
        const int width = m_frame->width;
        const int height = m_frame->height;
        if (width <= 0 || height <= 0)
            return;
        // sws_getCachedContext returns the same context or frees it and makes another when size or
        // format changed. Ownership is therefore released to it first; otherwise reset would free
        // the old context a second time.
        m_scaler.reset(sws_getCachedContext(m_scaler.release(), width, height,
            static_cast<AVPixelFormat>(m_frame->format), width, height, AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr,
            nullptr, nullptr));
        if (!m_scaler)
            return;
        const int luma_stride = FFALIGN(width, 16);
        // An odd width still needs whole U,V pairs: 641 pixels take 321 pairs, 642 bytes, rounded
        // up to a stride of 656.
        const int chroma_stride = FFALIGN(width + (width & 1), 16);
        const int chroma_rows = (height + 1) / 2;
        // swscale may write a whole vector width past the end of the last row.
        m_nv12.resize(static_cast<std::size_t>(luma_stride) * height +
            static_cast<std::size_t>(chroma_stride) * chroma_rows + scaled_tail_bytes);
        // Taken after the resize, which may move the buffer.
        std::uint8_t* planes[4] = {m_nv12.data(), m_nv12.data() + static_cast<std::size_t>(luma_stride) * height};
        int strides[4] = {luma_stride, chroma_stride};
        sws_scale(m_scaler.get(), m_frame->data, m_frame->linesize, 0, height, planes, strides);

        const pellix_core::media::VideoPicture picture{
            .width = width,
            .height = height,
            .pixel_format = PELLIX_PIX_NV12,
            .planes = {planes[0], planes[1], nullptr},
            .strides = {luma_stride, chroma_stride, 0},
        };
        sink(SampleKind::Video, pellix_core::media::video_sample(pellix_core::time::time_of_ns(pts_ns), picture));
    }

    std::unique_ptr<AVFormatContext, CloseInput> m_input;
    std::unique_ptr<AVCodecContext, FreeCodec> m_decoder;
    int m_stream_index;
    std::unique_ptr<AVPacket, FreePacket> m_packet;
    std::unique_ptr<AVFrame, FreeFrame> m_frame;
    std::unique_ptr<SwsContext, FreeScaler> m_scaler;
    std::vector<std::uint8_t> m_nv12;
};

OpenResult<std::unique_ptr<AVFormatContext, CloseInput>> open_input(const std::filesystem::path& node)
{
    static std::once_flag registered;
    // The device formats must be registered before the lookup below can find one; once per process
    // is enough.
    std::call_once(registered, [] { avdevice_register_all(); });
    const AVInputFormat* format = av_find_input_format("video4linux2");
    if (format == nullptr)
        return open_error("video4linux2 input is not available");

    // Allocated here rather than by avformat_open_input, because the non-blocking flag has to be
    // set before the device is opened.
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr)
        return open_error(AVERROR(ENOMEM));
    // Non-blocking reads, so that stopping never waits for a camera that stalls.
    raw->flags |= AVFMT_FLAG_NONBLOCK;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int status = avformat_open_input(&raw, node.c_str(), format, &options);
    // Freed before the status check so that both outcomes release it; avformat_open_input leaves
    // the options it did not use in the dictionary.
    av_dict_free(&options);
    // On failure avformat_open_input has freed the context itself.
    if (status < 0)
        return open_error(status);
    return std::unique_ptr<AVFormatContext, CloseInput>(raw);
}

OpenResult<std::unique_ptr<AVCodecContext, FreeCodec>> open_decoder(const AVStream& stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr)
        return open_error("no decoder for the camera's format");
    std::unique_ptr<AVCodecContext, FreeCodec> decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return open_error(AVERROR(ENOMEM));
    // The stream's size, format and extra data must be in the context before the decoder is
    // opened. Either step failing ends in the same check.
    int status = avcodec_parameters_to_context(decoder.get(), stream.codecpar);
    if (status >= 0)
        status = avcodec_open2(decoder.get(), codec, nullptr);
    if (status < 0)
        return open_error(status);
    return decoder;
}

} // namespace

std::expected<std::unique_ptr<CaptureSource>, V4l2OpenError> open_v4l2_source(const std::filesystem::path& node)
{
    auto input = PELLIX_TRY(open_input(node));
    // With no video stream the result is a negative FFmpeg code, which open_error turns into text.
    int stream_index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream_index < 0)
        return open_error(stream_index);
    auto decoder = PELLIX_TRY(open_decoder(*input->streams[stream_index]));
    return std::make_unique<V4l2Source>(std::move(input), std::move(decoder), stream_index);
}

} // namespace pellix_bridge::devices
