/*
 * Gives the picture that belongs to each recording time while reading the movie forward only.
 * FrameReader decodes one frame ahead: the frame in m_current is shown until the one in m_next is
 * due, and each lookup advances the pair as far as its time demands. Decoded frames pass through
 * SourcePicture::hold, which either references the decoder's buffers or converts them to 4:2:0,
 * and describes the planes for the compositor.
 */
#include "export/frame_reader.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ffmpeg/av_error.hpp"
#include "platform/ffmpeg/movie_file.hpp"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace pellix_bridge::exporting {

using pellix_core::CoreError;
using pellix_core::Result;
namespace ffmpeg = platform::ffmpeg;

namespace {

// Time stamps times time bases overflow 64 bits for long movies with fine time bases.
__extension__ typedef __int128 WideTicks;

// Only separate 8-bit planes, with or without alpha, pass as they are; a format with interleaved
// chroma such as NV12 is converted like the rest.
bool is_planar_420(int format)
{
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVA420P;
}

bool has_alpha(int format)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

// Other layouts (4:2:2, 4:4:4, 10-bit, packed) become 8-bit 4:2:0 with the same matrix and range;
// pictures with alpha (the camera cut-out's ProRes 4444) keep it.
Result<ffmpeg::Frame> converted_to_420(const AVFrame& frame)
{
    ffmpeg::Frame converted(av_frame_alloc());
    if (!converted)
        return std::unexpected(ffmpeg::call_failure("av_frame_alloc", AVERROR(ENOMEM)));
    // Format and size must be set before av_frame_get_buffer, which works out the buffers from
    // them.
    converted->format = has_alpha(frame.format) ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
    converted->width = frame.width;
    converted->height = frame.height;
    if (const int allocated = av_frame_get_buffer(converted.get(), 0); allocated < 0)
        return std::unexpected(ffmpeg::call_failure("av_frame_get_buffer", allocated));
    av_frame_copy_props(converted.get(), &frame);
    const ffmpeg::ScaleContext scaler(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
        frame.width, frame.height, static_cast<AVPixelFormat>(converted->format), SWS_BILINEAR, nullptr, nullptr,
        nullptr));
    if (!scaler)
        return std::unexpected(CoreError::platform(std::string("cannot convert ") + (av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame.format)) ? av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame.format)) : "unknown") + " pictures"));
    const bool full = frame.color_range == AVCOL_RANGE_JPEG;
    const int* coefficients = sws_getCoefficients(frame.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    // The same coefficients and range on both sides leave matrix and range alone and change only
    // the layout. 1 << 16 is 1.0 in the scaler's 16.16 fixed point: contrast and saturation stay
    // as they are.
    sws_setColorspaceDetails(scaler.get(), coefficients, full ? 1 : 0, coefficients, full ? 1 : 0, 0, 1 << 16, 1 << 16);
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, converted->data, converted->linesize) <= 0)
        return std::unexpected(CoreError::platform("sws_scale: the picture could not be converted"));
    // Set after av_frame_copy_props, which copied the source's tag: an unspecified range was
    // converted as limited and is now marked so.
    converted->color_range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    return converted;
}

} // namespace

Result<std::shared_ptr<const SourcePicture>> SourcePicture::hold(const AVFrame& frame)
{
    std::shared_ptr<SourcePicture> picture(new SourcePicture());
    if (is_planar_420(frame.format)) {
        picture->m_frame.reset(av_frame_alloc());
        if (!picture->m_frame)
            return std::unexpected(ffmpeg::call_failure("av_frame_alloc", AVERROR(ENOMEM)));
        // A reference keeps the decoder from reusing the buffers while the compositor reads them.
        if (const int referenced = av_frame_ref(picture->m_frame.get(), &frame); referenced < 0)
            return std::unexpected(ffmpeg::call_failure("av_frame_ref", referenced));
    } else {
        picture->m_frame = PELLIX_TRY(converted_to_420(frame));
    }
    // The planes point into the held frame's buffers, so they are filled in only after m_frame is
    // settled and are valid as long as this picture lives.
    const AVFrame& held = *picture->m_frame;
    // Untagged movies (ours, the camera's) are BT.601; only a frame tagged BT.709 is read as such.
    picture->m_planes = compositor::PlanarImage{held.width, held.height, held.data[0], held.data[1], held.data[2],
        held.linesize[0], held.linesize[1], held.linesize[2],
        held.colorspace == AVCOL_SPC_BT709 ? compositor::YuvMatrix::Bt709 : compositor::YuvMatrix::Bt601,
        held.color_range == AVCOL_RANGE_JPEG || held.format == AV_PIX_FMT_YUVJ420P,
        held.format == AV_PIX_FMT_YUVA420P ? held.data[3] : nullptr,
        held.format == AV_PIX_FMT_YUVA420P ? held.linesize[3] : 0};
    return std::shared_ptr<const SourcePicture>(std::move(picture));
}

Result<std::optional<FrameReader>> FrameReader::open(const std::filesystem::path& path, int decoder_threads)
{
    const auto recognised = [](const CoreError& error) {
        return error.message().empty() ? CoreError::platform("Could not read the recording.") : error;
    };
    auto movie = ffmpeg::MovieFile::open(path);
    if (!movie)
        return std::unexpected(recognised(movie.error()));
    if (movie->video_streams().empty())
        return std::optional<FrameReader>{};
    // The decoder's own form: 4:2:0 frames reach the compositor without a conversion.
    auto reader = ffmpeg::VideoReader::open(std::move(*movie), 0,
        {.pixel_format = ffmpeg::PixelFormat::Native, .decoder_threads = decoder_threads});
    if (!reader)
        return std::unexpected(recognised(reader.error()));
    return std::optional<FrameReader>(FrameReader(std::move(*reader)));
}

// A frame with ticks 1 and time base 1/30 gives 1 · 1 · 600 = 600; target 20 gives 20 · 30 = 600,
// so it is due, while target 19 gives 570 and it is not.
bool FrameReader::due(std::int64_t ticks, std::int64_t target) const
{
    // pts · num / den ≤ target / 600, in integers: no rounding between the two sides.
    const auto& stream = m_reader.stream();
    return static_cast<WideTicks>(ticks) * stream.time_base_num * 600
        <= static_cast<WideTicks>(target) * stream.time_base_den;
}

// Leaves m_next empty at the end of the track, which is how frame_at tells the end from a new
// picture.
Result<void> FrameReader::read_next()
{
    const auto time = PELLIX_TRY(m_reader.advance());
    if (!time) {
        m_finished = true;
        return {};
    }
    const ffmpeg::VideoFrame frame = PELLIX_TRY(m_reader.picture());
    m_next = PELLIX_TRY(SourcePicture::hold(*frame.av_frame));
    m_next_ticks = time->ticks;
    return {};
}

Result<std::shared_ptr<const SourcePicture>> FrameReader::frame_at(double ms)
{
    // 33 ms · 0.6 = 19.8 rounds to 20 ticks of 1/600 s. The clamp keeps the result, at most 6e11,
    // well inside 64 bits, and a time that is not finite counts as 0.
    const std::int64_t target = std::isfinite(ms) ? std::llround(std::clamp(ms, -1e12, 1e12) * 0.6) : 0;
    for (;;) {
        if (!m_next) {
            if (m_finished)
                break;
            PELLIX_TRY(read_next());
            if (!m_next)
                break;
        }
        if (!due(m_next_ticks, target))
            break;
        // Several frames may fall due in one call, when the recording has more frames than the
        // export; the loop drops all but the last.
        m_current = std::move(m_next);
        m_next.reset();
    }
    // Before the first frame is due there is no current picture, so the waiting one is given
    // without being used up.
    return m_current ? m_current : m_next;
}

} // namespace pellix_bridge::exporting
