/*
 * Converts straight-alpha RGBA rows to planar 10-bit YUVA with integer arithmetic, writing into a
 * reference-counted FFmpeg frame. A picture is created once and filled repeatedly; each fill first
 * checks whether someone else still refers to the buffer and takes a new one if so. The colour
 * constants are computed at compile time, so the row loop holds only multiplications, additions
 * and shifts.
 */
#include "platform/ffmpeg/alpha_picture.hpp"

#include "platform/ffmpeg/av_error.hpp"

#if defined(__x86_64__)
// Builds the row loop twice, for x86-64-v3 and for the baseline, and the right one is chosen at
// run time.
#define PELLIX_PICTURE_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define PELLIX_PICTURE_CLONES
#endif

namespace pellix_bridge::platform::ffmpeg {
namespace {

using pellix_core::Result;

// BT.601 in 16-bit fixed point, scaled to the 10-bit limited ranges (Y 64–940, Cb/Cr 64–960 about
// 512), with the offsets and the rounding half folded into one constant each.
constexpr int fraction_bits = 16;
// 876 is the width of the luma range, 940 − 64, spread over the 255 steps of an 8-bit channel.
constexpr double luma_scale = 876.0 / 255.0;
constexpr double chroma_scale = 896.0 / 255.0;

constexpr std::int32_t fixed(double value)
{
    // The cast cuts towards zero, so the half takes the value's sign to round to the nearest
    // integer.
    return static_cast<std::int32_t>(value * (1 << fraction_bits) + (value < 0 ? -0.5 : 0.5));
}

constexpr std::int32_t yr = fixed(0.299 * luma_scale), yg = fixed(0.587 * luma_scale), yb = fixed(0.114 * luma_scale);
constexpr std::int32_t ur = fixed(-0.168736 * chroma_scale), ug = fixed(-0.331264 * chroma_scale),
                       ub = fixed(0.5 * chroma_scale);
constexpr std::int32_t vr = fixed(0.5 * chroma_scale), vg = fixed(-0.418688 * chroma_scale),
                       vb = fixed(-0.081312 * chroma_scale);
// White adds about 876 × 65536 to this, and the shift gives 876 + 64 = 940. Sums stay far below
// the int32 limit.
constexpr std::int32_t luma_offset = (64 << fraction_bits) + (1 << (fraction_bits - 1));
// The 512 also keeps the sums positive, as the colour part reaches down only to about −448.
constexpr std::int32_t chroma_offset = (512 << fraction_bits) + (1 << (fraction_bits - 1));

} // namespace

PELLIX_PICTURE_CLONES
void rgba_to_yuva444p10(
    const std::uint8_t* rgba, int width, std::uint16_t* y, std::uint16_t* u, std::uint16_t* v, std::uint16_t* a)
{
    for (int x = 0; x < width; ++x) {
        const std::int32_t red = rgba[4 * x];
        const std::int32_t green = rgba[4 * x + 1];
        const std::int32_t blue = rgba[4 * x + 2];
        const std::int32_t alpha = rgba[4 * x + 3];
        y[x] = static_cast<std::uint16_t>((yr * red + yg * green + yb * blue + luma_offset) >> fraction_bits);
        u[x] = static_cast<std::uint16_t>((ur * red + ug * green + ub * blue + chroma_offset) >> fraction_bits);
        v[x] = static_cast<std::uint16_t>((vr * red + vg * green + vb * blue + chroma_offset) >> fraction_bits);
        // 0–255 onto 0–1023 exactly at both ends.
        a[x] = static_cast<std::uint16_t>((alpha << 2) | (alpha >> 6));
    }
}

Result<AlphaPicture> AlphaPicture::create(int width, int height)
{
    Frame frame(av_frame_alloc());
    if (!frame)
        return std::unexpected(call_failure("av_frame_alloc", AVERROR(ENOMEM)));
    frame->format = AV_PIX_FMT_YUVA444P10LE;
    frame->width = width;
    frame->height = height;
    // Alignment 0 lets FFmpeg choose, so rows may be padded and must be addressed through
    // linesize.
    if (const int code = av_frame_get_buffer(frame.get(), 0); code < 0)
        return std::unexpected(call_failure("av_frame_get_buffer", code));
    return AlphaPicture(std::move(frame));
}

AlphaPicture::AlphaPicture(Frame frame)
    : m_frame(std::move(frame))
{
}

Result<void> AlphaPicture::fill(const std::uint8_t* rgba, std::size_t stride)
{
    AVFrame& frame = *m_frame;
    if (av_frame_is_writable(&frame) == 0) {
        // The encoder still reads the old buffer: a fresh one, nothing copied into it.
        const int width = frame.width;
        // Saved beforehand because av_frame_unref resets the frame's fields along with its buffer.
        const int height = frame.height;
        av_frame_unref(&frame);
        frame.format = AV_PIX_FMT_YUVA444P10LE;
        frame.width = width;
        frame.height = height;
        // After a failure the frame has no buffer, which counts as not writable, so the next fill
        // tries again.
        if (const int code = av_frame_get_buffer(&frame, 0); code < 0)
            return std::unexpected(call_failure("av_frame_get_buffer", code));
    }
    const auto row = [&](int plane, int y) {
        // linesize counts bytes, so the row offset is added before the cast to 16-bit samples.
        return reinterpret_cast<std::uint16_t*>(frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane]);
    };
    for (int y = 0; y < frame.height; ++y)
        rgba_to_yuva444p10(rgba + static_cast<std::size_t>(y) * stride, frame.width, row(0, y), row(1, y), row(2, y),
            row(3, y));
    return {};
}

} // namespace pellix_bridge::platform::ffmpeg
