#pragma once

// One video stream of a movie, decoded frame by frame, each picture with its exact presentation
// time and, when asked for, converted by libswscale to the pixel format and size the caller
// chooses. See movie_file.hpp for the whole use.
//
// Decoding and converting are separate steps: advance() decodes the next frame and tells its
// time, picture() converts that frame. An analysis that looks at a few frames only pays the
// conversion for those; next() does both for a reader that wants every picture.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "pellix_core/result.hpp"
#include "platform/ffmpeg/handles.hpp"
#include "platform/ffmpeg/movie_file.hpp"
#include "platform/ffmpeg/stream_decoder.hpp"

namespace pellix_bridge::platform::ffmpeg {

enum class PixelFormat {
    // The decoder's own form (for H.264 usually planar YUV 4:2:0), untouched at the stream's size.
    Native,
    // Packed 8-bit: 4 bytes B, G, R, A a pixel (A opaque); 3 bytes B, G, R; 3 bytes R, G, B;
    // 4 bytes R, G, B, A.
    Bgra,
    Bgr24,
    Rgb24,
    Rgba,
    // One byte of brightness a pixel.
    Gray8,
    // Planar YUV 4:2:0, 8-bit: a full-size Y plane, then U and V at half width and height.
    Yuv420p,
};

struct VideoFormat {
    PixelFormat pixel_format = PixelFormat::Native;
    // Size of the delivered pictures in pixels. Both 0: each frame's own size. One of them 0: the
    // other scaled to keep the frame's aspect ratio. At most 16384 each.
    int width = 0;
    int height = 0;
    // Threads of the decoder; 0 lets FFmpeg choose (one per core).
    int decoder_threads = 1;
};

// When a frame is presented: in the stream's time stamps (`ticks` of time_base_num /
// time_base_den seconds, as in VideoStreamInfo) and in seconds, from the movie's time 0.
struct FrameTime {
    std::int64_t ticks = 0;
    double seconds = 0;
};

// A picture in the requested form, valid until the reader's next call.
struct VideoFrame {
    FrameTime time;
    int width = 0;
    int height = 0;
    // FFmpeg's AVPixelFormat of the planes: the requested one, or the decoder's for Native.
    int av_pixel_format = -1;
    // Planes in FFmpeg's order (one for the packed formats and grey; Y, U, V for YUV 4:2:0);
    // unused ones null. Strides are in bytes and may exceed a row's pixels.
    int plane_count = 0;
    std::array<const std::uint8_t*, 4> planes{};
    std::array<int, 4> strides{};
    // The FFmpeg frame behind the planes, for callers that hand it to FFmpeg again.
    const AVFrame* av_frame = nullptr;
};

class VideoReader {
public:
    // Reads the video stream at `video_index` of the movie's video_streams(). An index out of
    // range fails with "the movie has no video track {index}", a negative or oversized size with
    // "invalid video format", a codec without a decoder with "no decoder for the video codec …".
    [[nodiscard]] static pellix_core::Result<VideoReader> open(
        MovieFile movie, std::size_t video_index, VideoFormat format);

    VideoReader(VideoReader&&) noexcept = default;
    VideoReader& operator=(VideoReader&&) noexcept = default;

    const VideoStreamInfo& stream() const { return m_stream; }

    // Decodes the next frame and gives its time, none once the stream has ended (the decoder's
    // delayed frames included). Frames come in presentation order. A frame without a time stamp
    // is placed one nominal frame after the one before (0 for the first).
    [[nodiscard]] pellix_core::Result<std::optional<FrameTime>> advance();

    // The frame advance() gave last, in the requested form; converted once however often asked.
    // Fails before the first advance() and after the end.
    [[nodiscard]] pellix_core::Result<VideoFrame> picture();

    // advance() then picture().
    [[nodiscard]] pellix_core::Result<std::optional<VideoFrame>> next();

private:
    VideoReader(VideoStreamInfo stream, VideoFormat format, StreamDecoder decoder);

    [[nodiscard]] pellix_core::Result<void> convert();
    FrameTime time_of(const AVFrame& frame);

    VideoStreamInfo m_stream;
    VideoFormat m_format;
    StreamDecoder m_decoder;
    Frame m_decoded;
    Frame m_converted;
    ScaleContext m_scaler;
    FrameTime m_time;
    std::optional<std::int64_t> m_last_ticks;
    bool m_have_frame = false;
    bool m_have_picture = false;
};

// Calls `on_frame` with every picture of the reader in turn until the stream ends or it answers
// false; its error, or the reader's, ends the reading and is returned.
[[nodiscard]] pellix_core::Result<void> for_each_frame(
    VideoReader& reader, const std::function<pellix_core::Result<bool>(const VideoFrame&)>& on_frame);

} // namespace pellix_bridge::platform::ffmpeg
