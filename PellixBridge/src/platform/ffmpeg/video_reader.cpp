/*
 * Delivers the pictures of one video stream with their times, in the requested pixel format and
 * size. advance decodes a frame and works out its time, picture converts that frame on demand, and
 * next does both, so a caller that skips frames through advance pays for no conversion. Two frames
 * are reused throughout: m_decoded holds the decoder's picture, m_converted the scaled one. The
 * views handed out point into them, so a view must not be used after the next advance or next.
 */
#include "platform/ffmpeg/video_reader.hpp"

#include <cmath>

#include <fmt/format.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "platform/ffmpeg/av_error.hpp"

namespace pellix_bridge::platform::ffmpeg {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// Bounds the sides a caller may ask for; the coded picture's size is not held against it.
constexpr int largest_side = 16'384;

AVPixelFormat av_format(PixelFormat format, AVPixelFormat native)
{
    switch (format) {
    case PixelFormat::Native:
        return native;
    case PixelFormat::Bgra:
        return AV_PIX_FMT_BGRA;
    case PixelFormat::Bgr24:
        return AV_PIX_FMT_BGR24;
    case PixelFormat::Rgb24:
        return AV_PIX_FMT_RGB24;
    case PixelFormat::Rgba:
        return AV_PIX_FMT_RGBA;
    case PixelFormat::Gray8:
        return AV_PIX_FMT_GRAY8;
    case PixelFormat::Yuv420p:
        return AV_PIX_FMT_YUV420P;
    }
    // Reached for a value that no case names, which is treated like Native.
    return native;
}

// The delivered size for a frame of `width` × `height`, one requested side 0 following the other.
std::pair<int, int> output_size(const VideoFormat& format, int width, int height)
{
    if (format.width == 0 && format.height == 0)
        return {width, height};
    // A requested height of 720 for a 1920 × 1080 frame gives 720 * 1920 / 1080 = 1280. The
    // product is formed in double, so it cannot overflow an int, and a very narrow picture still
    // gets 1 pixel. advance has already refused frames with a side of 0, so the division is
    // defined.
    if (format.width == 0)
        return {std::max(1, static_cast<int>(std::lround(static_cast<double>(format.height) * width / height))),
            format.height};
    if (format.height == 0)
        return {format.width,
            std::max(1, static_cast<int>(std::lround(static_cast<double>(format.width) * height / width)))};
    // With both sides given the picture is stretched to them; its aspect ratio is not kept.
    return {format.width, format.height};
}

// The YUVJ formats mean full range by definition, whatever the frame's range field says. For other
// formats an unspecified range counts as limited.
bool full_range(const AVFrame& frame)
{
    switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
        return true;
    default:
        return frame.color_range == AVCOL_RANGE_JPEG;
    }
}

int sws_colorspace(AVColorSpace space)
{
    switch (space) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    // Unspecified and unlisted spaces get swscale's default, the BT.601 coefficients.
    default:
        return SWS_CS_DEFAULT;
    }
}

// Copies pointers and strides, no pixels, so `frame` must outlive the view and keep its buffers.
VideoFrame view_of(const AVFrame& frame, FrameTime time)
{
    VideoFrame view{.time = time, .width = frame.width, .height = frame.height, .av_pixel_format = frame.format};
    view.plane_count = std::min(av_pix_fmt_count_planes(static_cast<AVPixelFormat>(frame.format)), 4);
    for (int plane = 0; plane < view.plane_count; ++plane) {
        view.planes[static_cast<std::size_t>(plane)] = frame.data[plane];
        // Rows may be padded, so a reader steps from row to row by this value and not by the
        // width.
        view.strides[static_cast<std::size_t>(plane)] = frame.linesize[plane];
    }
    view.av_frame = &frame;
    return view;
}

} // namespace

Result<VideoReader> VideoReader::open(MovieFile movie, std::size_t video_index, VideoFormat format)
{
    const auto streams = movie.video_streams();
    if (video_index >= streams.size())
        return std::unexpected(CoreError::platform(fmt::format("the movie has no video track {}", video_index)));
    // 0 passes for all three: a side of 0 is derived in output_size, and 0 threads leaves the
    // number to FFmpeg.
    if (format.width < 0 || format.height < 0 || format.width > largest_side || format.height > largest_side
        || format.decoder_threads < 0)
        return std::unexpected(CoreError::platform("invalid video format"));
    // Copied because `streams` is a span that owns nothing and the movie is moved away in the next
    // statement.
    const VideoStreamInfo stream = streams[video_index];
    StreamDecoder decoder
        = PELLIX_TRY(StreamDecoder::open(std::move(movie), stream.stream_index, "video", format.decoder_threads));
    return VideoReader(stream, format, std::move(decoder));
}

VideoReader::VideoReader(VideoStreamInfo stream, VideoFormat format, StreamDecoder decoder)
    : m_stream(stream)
    , m_format(format)
    , m_decoder(std::move(decoder))
    , m_decoded(av_frame_alloc())
    , m_converted(av_frame_alloc())
{
}

Result<std::optional<FrameTime>> VideoReader::advance()
{
    if (!m_decoded || !m_converted)
        return std::unexpected(call_failure("av_frame_alloc", AVERROR(ENOMEM)));
    // The old picture is released and both flags are cleared before decoding, so that after an
    // error or the end picture refuses instead of showing the previous frame again.
    av_frame_unref(m_decoded.get());
    m_have_frame = false;
    m_have_picture = false;
    if (!PELLIX_TRY(m_decoder.receive(*m_decoded)))
        return std::nullopt;
    if (m_decoded->width <= 0 || m_decoded->height <= 0)
        return std::unexpected(CoreError::platform("the movie has a picture without a size"));
    m_time = time_of(*m_decoded);
    m_have_frame = true;
    return m_time;
}

FrameTime VideoReader::time_of(const AVFrame& frame)
{
    std::int64_t ticks = frame.best_effort_timestamp;
    if (ticks == AV_NOPTS_VALUE) {
        // A frame without a stamp is placed one nominal frame after the last: at 25 frames per
        // second and a time base of 1/12800 s the step is 12800 / (25 * 1) = 512 ticks. Without a
        // known rate it is 1 tick, and it is never less, so guessed times keep rising.
        std::int64_t step = 1;
        if (m_stream.frame_rate > 0)
            step = std::max<std::int64_t>(1,
                std::llround(m_stream.time_base_den / (m_stream.frame_rate * m_stream.time_base_num)));
        ticks = m_last_ticks ? *m_last_ticks + step : 0;
    }
    // Kept for stamped frames too, so that a later guess continues from the latest time.
    m_last_ticks = ticks;
    return FrameTime{.ticks = ticks, .seconds = seconds_of_ticks(ticks, m_stream.time_base_num, m_stream.time_base_den)};
}

Result<VideoFrame> VideoReader::picture()
{
    if (!m_have_frame)
        return std::unexpected(CoreError::platform("no decoded video frame to convert"));
    const AVFrame& decoded = *m_decoded;
    const auto source_format = static_cast<AVPixelFormat>(decoded.format);
    const AVPixelFormat target_format = av_format(m_format.pixel_format, source_format);
    const auto [width, height] = output_size(m_format, decoded.width, decoded.height);
    // Nothing to change, so the decoder's own picture is handed out without a copy.
    if (target_format == source_format && width == decoded.width && height == decoded.height)
        return view_of(decoded, m_time);
    // Repeated calls for the same frame reuse the first conversion.
    if (!m_have_picture)
        PELLIX_TRY(convert());
    return view_of(*m_converted, m_time);
}

Result<void> VideoReader::convert()
{
    const AVFrame& decoded = *m_decoded;
    const auto source_format = static_cast<AVPixelFormat>(decoded.format);
    const AVPixelFormat target_format = av_format(m_format.pixel_format, source_format);
    const auto [width, height] = output_size(m_format, decoded.width, decoded.height);

    // The call either returns the context it is given or frees it and makes another, for instance
    // when the frame size changes mid-stream. Ownership is therefore released first and the result
    // stored back; otherwise the handle could free a context already gone.
    SwsContext* scaler = sws_getCachedContext(m_scaler.release(), decoded.width, decoded.height, source_format, width,
        height, target_format, SWS_BILINEAR, nullptr, nullptr, nullptr);
    m_scaler.reset(scaler);
    if (!m_scaler)
        return std::unexpected(CoreError::platform(fmt::format("cannot convert {} pictures to {}",
            av_get_pix_fmt_name(source_format) ? av_get_pix_fmt_name(source_format) : "unknown",
            av_get_pix_fmt_name(target_format) ? av_get_pix_fmt_name(target_format) : "unknown")));
    // swscale otherwise takes every input as limited-range BT.601, which shifts the colours of
    // full-range and HD movies; for YUV out, the range stays the input's.
    const bool source_full = full_range(decoded);
    // Gray8 lacks the RGB flag but is left out here, so it is always asked for in full range:
    // limited luma of 16 to 235 is to spread over 0 to 255, while for Yuv420p it keeps its values.
    const bool target_yuv = (av_pix_fmt_desc_get(target_format)->flags & AV_PIX_FMT_FLAG_RGB) == 0
        && target_format != AV_PIX_FMT_GRAY8;
    const int* coefficients = sws_getCoefficients(sws_colorspace(decoded.colorspace));
    // Repeated for each conversion, since range and colour space are properties of the frame and
    // the scaler is reused. The last three arguments are neutral: brightness 0, contrast and
    // saturation 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(m_scaler.get(), coefficients, source_full ? 1 : 0, coefficients,
        target_yuv ? (source_full ? 1 : 0) : 1, 0, 1 << 16, 1 << 16);

    AVFrame& converted = *m_converted;
    // The buffer is reused while size and format stay the same. The unref must come before the
    // fields are set, because it resets them.
    if (converted.width != width || converted.height != height || converted.format != target_format) {
        av_frame_unref(&converted);
        converted.width = width;
        converted.height = height;
        converted.format = target_format;
        const int allocated = av_frame_get_buffer(&converted, 0);
        if (allocated < 0)
            return std::unexpected(call_failure("av_frame_get_buffer", allocated));
    }
    const int scaled = sws_scale(m_scaler.get(), decoded.data, decoded.linesize, 0, decoded.height, converted.data,
        converted.linesize);
    if (scaled <= 0)
        return std::unexpected(CoreError::platform("sws_scale: the picture could not be converted"));
    // The view also exposes the AVFrame, so the converted frame carries the decoded one's stamps.
    converted.pts = decoded.pts;
    converted.best_effort_timestamp = decoded.best_effort_timestamp;
    // Set last, so that a failed conversion is never handed out as a finished picture.
    m_have_picture = true;
    return {};
}

Result<std::optional<VideoFrame>> VideoReader::next()
{
    if (!PELLIX_TRY(advance()))
        return std::nullopt;
    return PELLIX_TRY(picture());
}

// A false from `on_frame` ends the loop early and still counts as success; errors from the reader
// or the callback are passed on. The next round reuses the pixels, so the callback must copy what
// it wants to keep.
Result<void> for_each_frame(VideoReader& reader, const std::function<Result<bool>(const VideoFrame&)>& on_frame)
{
    while (auto frame = PELLIX_TRY(reader.next()))
        if (!PELLIX_TRY(on_frame(*frame)))
            break;
    return {};
}

} // namespace pellix_bridge::platform::ffmpeg
