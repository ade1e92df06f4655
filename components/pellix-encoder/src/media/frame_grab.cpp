/*
 * Decodes one frame of a movie and returns it as tightly packed RGB pixels, upright and within a
 * size bound. The container and codec are opened once, then a seek and decode loop looks for a
 * frame at one second and, failing that, from the stream's start. The target size is worked out
 * for the upright picture but applied before rotation, so scaling runs on the frame as stored and
 * the rotation only moves pixels. The decoder has to outlive these steps, since the stream and its
 * display matrix belong to its input.
 */
#include "media/frame_grab.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

#include "ffmpeg/av_error.hpp"
#include "ffmpeg/handles.hpp"
#include "ffmpeg/local_movie.hpp"

namespace pellix_encoder::media {

namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// Keeps the open container beside its codec, because decoding reads packets from the one and feeds
// them to the other.
struct Decoder {
    ffmpeg::InputFormat input;
    ffmpeg::CodecContext codec;
    int stream_index = 0;

    const AVStream& stream() const { return *input->streams[stream_index]; }
};

Result<Decoder> open_decoder(const std::filesystem::path& movie)
{
    auto input = PELLIX_TRY(ffmpeg::open_local_movie(movie));
    const AVCodec* codec = nullptr;
    // The two -1 arguments leave the choice of stream to FFmpeg, which also fills in the matching
    // decoder; a movie with no video stream fails here.
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0)
        return std::unexpected(ffmpeg::platform_failure("av_find_best_stream", index));
    ffmpeg::CodecContext context(avcodec_alloc_context3(codec));
    if (!context)
        return std::unexpected(ffmpeg::platform_failure("avcodec_alloc_context3", AVERROR(ENOMEM)));
    // A fresh context knows nothing of the stream; the size and the codec's setup data have to be
    // copied in before it is opened.
    const int copied = avcodec_parameters_to_context(context.get(), input->streams[index]->codecpar);
    if (copied < 0)
        return std::unexpected(ffmpeg::platform_failure("avcodec_parameters_to_context", copied));
    const int opened = avcodec_open2(context.get(), codec, nullptr);
    if (opened < 0)
        return std::unexpected(ffmpeg::platform_failure("avcodec_open2", opened));
    return Decoder{std::move(input), std::move(context), index};
}

// Streams need not start at zero, so times are counted from here; an unstated start counts as
// zero.
std::int64_t stream_start(const AVStream& stream)
{
    return stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
}

// The first frame whose time is at or after `target` (in the stream's time base).
Result<ffmpeg::Frame> decode_from(Decoder& decoder, std::int64_t target)
{
    // Seeking backward lands on a keyframe at or before the target where there is one, since
    // decoding can't begin between keyframes. The loop below discards the frames that come before
    // the target.
    const int sought = av_seek_frame(decoder.input.get(), decoder.stream_index, target, AVSEEK_FLAG_BACKWARD);
    if (sought < 0)
        return std::unexpected(ffmpeg::platform_failure("av_seek_frame", sought));
    // Drops what an earlier attempt left in the codec. Without it, a second call after the first
    // reached the end would find the decoder still drained and taking no packets.
    avcodec_flush_buffers(decoder.codec.get());
    ffmpeg::Packet packet(av_packet_alloc());
    ffmpeg::Frame frame(av_frame_alloc());
    if (!packet || !frame)
        return std::unexpected(ffmpeg::platform_failure("av_frame_alloc", AVERROR(ENOMEM)));

    bool draining = false;
    for (;;) {
        // Frames are collected before another packet is read, as one packet may yield no frame or
        // several. EAGAIN only means that the decoder needs more input.
        const int received = avcodec_receive_frame(decoder.codec.get(), frame.get());
        if (received == 0) {
            const std::int64_t time = frame->best_effort_timestamp;
            // A frame without a time can't be compared with the target, so it is accepted as it
            // is.
            if (time == AV_NOPTS_VALUE || time >= target)
                return frame;
            av_frame_unref(frame.get());
            continue;
        }
        if (received == AVERROR_EOF)
            return std::unexpected(CoreError::platform("no frame at the requested time"));
        if (received != AVERROR(EAGAIN))
            return std::unexpected(ffmpeg::platform_failure("avcodec_receive_frame", received));
        if (draining)
            return std::unexpected(CoreError::platform("no frame at the requested time"));

        const int read = av_read_frame(decoder.input.get(), packet.get());
        if (read == AVERROR_EOF) {
            draining = true;
            // A null packet announces the end of input, after which the decoder hands out the
            // frames it was holding back and then reports end of file.
            avcodec_send_packet(decoder.codec.get(), nullptr);
            continue;
        }
        if (read < 0)
            return std::unexpected(ffmpeg::platform_failure("av_read_frame", read));
        // Packets of other streams, such as audio, are read and dropped.
        if (packet->stream_index == decoder.stream_index) {
            const int sent = avcodec_send_packet(decoder.codec.get(), packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                av_packet_unref(packet.get());
                return std::unexpected(ffmpeg::platform_failure("avcodec_send_packet", sent));
            }
        }
        av_packet_unref(packet.get());
    }
}

// Clockwise quarter turns that make the picture upright, from the stream's display matrix.
int clockwise_quarter_turns(const AVStream& stream)
{
    size_t size = 0;
    const std::uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix == nullptr || size < 9 * sizeof(std::int32_t))
        return 0;
    const double counterclockwise = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (std::isnan(counterclockwise))
        return 0;
    // The matrix gives a counterclockwise angle, hence the sign change: -90 becomes 1 turn, while
    // 90 becomes -1, which the next line wraps to 3. Other angles go to the nearest quarter.
    const long turns = std::lround(-counterclockwise / 90.0);
    return static_cast<int>(((turns % 4) + 4) % 4);
}

struct Size {
    int width;
    int height;
};

// The frame's size on screen (its pixel aspect ratio applied), before rotation.
Size display_size(const AVFrame& frame)
{
    const AVRational aspect = frame.sample_aspect_ratio;
    // An unknown aspect ratio is given as 0/1, so the pixels are taken as square. With 4:3 pixels,
    // a 1440 × 1080 frame is shown at 1920 × 1080.
    if (aspect.num <= 0 || aspect.den <= 0)
        return {frame.width, frame.height};
    return {static_cast<int>(std::lround(frame.width * av_q2d(aspect))), frame.height};
}

Size fit_within(Size size, int bound)
{
    // The 1.0 keeps small pictures from being enlarged; otherwise the tighter side decides, so
    // 1920 × 1080 within 640 gives a third, 640 × 360.
    const double scale =
        std::min({1.0, static_cast<double>(bound) / size.width, static_cast<double>(bound) / size.height});
    // A very flat picture would round to nothing: 6400 × 2 within 640 gives a height of 0.2, which
    // is raised to 1.
    return {std::max(1, static_cast<int>(std::lround(size.width * scale))),
        std::max(1, static_cast<int>(std::lround(size.height * scale)))};
}

// swscale converts whole vector widths. Its unscaled YUV-to-RGB converter writes 16 pixels at a
// time, up to 42 bytes past a row of the exact width (past the buffer on the last row), and where
// the width rounded up to 8 does not fit the stride it leaves the row's last pixels unconverted
// instead. Rows padded to 32 pixels, with a tail after the last, hold every such write.
constexpr int scaled_row_alignment = 32;
constexpr std::size_t scaled_tail_bytes = 64;

Result<RgbImage> to_rgb(const AVFrame& frame, Size size)
{
    ffmpeg::ScaleContext scaler(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
        size.width, size.height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return std::unexpected(CoreError::platform("sws_getContext: unsupported picture format"));
    const int row_bytes = size.width * 3;
    // A width of 361 is padded to 384 pixels, a stride of 1152 bytes for rows that hold 1083.
    const int stride = FFALIGN(size.width, scaled_row_alignment) * 3;
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(stride) * size.height + scaled_tail_bytes);
    std::uint8_t* planes[4] = {scaled.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);

    RgbImage image{size.width, size.height, std::vector<std::uint8_t>(static_cast<std::size_t>(row_bytes) * size.height)};
    for (int row = 0; row < size.height; ++row) {
        // Copies only the real pixels of each row, leaving the padding behind, so the image's rows
        // follow each other without gaps.
        std::copy_n(scaled.begin() + static_cast<std::ptrdiff_t>(row) * stride, row_bytes,
            image.pixels.begin() + static_cast<std::ptrdiff_t>(row) * row_bytes);
    }
    return image;
}

// Expects 0 to 3 turns. It walks the rotated picture and looks up the source pixel for each place,
// so every output pixel is written exactly once. With one turn, a 3 × 2 source becomes 2 × 3, and
// its top left pixel comes from (0, 1), the source's bottom left.
RgbImage rotate_clockwise(const RgbImage& source, int quarter_turns)
{
    if (quarter_turns == 0)
        return source;
    const int width = source.width;
    const int height = source.height;
    const bool sideways = quarter_turns % 2 == 1;
    RgbImage rotated{
        sideways ? height : width, sideways ? width : height, std::vector<std::uint8_t>(source.pixels.size())};
    for (int y = 0; y < rotated.height; ++y) {
        for (int x = 0; x < rotated.width; ++x) {
            int source_x = 0;
            int source_y = 0;
            if (quarter_turns == 1) {
                source_x = y;
                source_y = height - 1 - x;
            } else if (quarter_turns == 2) {
                source_x = width - 1 - x;
                source_y = height - 1 - y;
            } else {
                source_x = width - 1 - y;
                source_y = x;
            }
            const auto from = source.pixels.begin() + (static_cast<std::ptrdiff_t>(source_y) * width + source_x) * 3;
            std::copy_n(from, 3, rotated.pixels.begin() + (static_cast<std::ptrdiff_t>(y) * rotated.width + x) * 3);
        }
    }
    return rotated;
}

} // namespace

Result<RgbImage> grab_upright_frame(const std::filesystem::path& movie, int bound)
{
    auto decoder = PELLIX_TRY(open_decoder(movie));
    const AVStream& stream = decoder.stream();
    const std::int64_t start = stream_start(stream);
    // One second in the stream's own units: with a time base of 1/600 and a start of 0 this is
    // 600.
    const std::int64_t one_second = start + av_rescale_q(1, AVRational{1, 1}, stream.time_base);

    auto frame = decode_from(decoder, one_second);
    // Any failure of the first attempt leads here, typically a movie shorter than a second.
    if (!frame)
        frame = decode_from(decoder, start);
    if (!frame)
        return std::unexpected(std::move(frame).error());

    const int turns = clockwise_quarter_turns(stream);
    const Size shown = display_size(**frame);
    // The bound applies to the upright picture, so the sides are swapped for odd turns and swapped
    // back for the scaler. A 1920 × 1080 frame with one turn is fitted as 1080 × 1920 to 360 ×
    // 640, scaled to 640 × 360, and then rotated to 360 × 640.
    const Size upright = turns % 2 == 1 ? Size{shown.height, shown.width} : shown;
    const Size fitted = fit_within(upright, bound);
    const Size scaled = turns % 2 == 1 ? Size{fitted.height, fitted.width} : fitted;
    const auto image = PELLIX_TRY(to_rgb(**frame, scaled));
    return rotate_clockwise(image, turns);
}

} // namespace pellix_encoder::media
