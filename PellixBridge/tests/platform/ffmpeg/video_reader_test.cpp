// The movie reader's video frames on movies made by the ffmpeg command line: exact presentation
// times, and pictures converted to each pixel format and size.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "platform/ffmpeg/movie_file.hpp"
#include "platform/ffmpeg/video_reader.hpp"

namespace pellix_bridge::platform::ffmpeg {
namespace {

using pellix_testing::run_ffmpeg;
using pellix_testing::ScratchFolder;

// Hands the movie over to a reader for video track 0. The format is fixed at opening, so a test
// that wants another format or a fresh start opens another reader.
VideoReader open_reader(const std::filesystem::path& path, VideoFormat format = {})
{
    auto movie = MovieFile::open(path);
    EXPECT_TRUE(movie.has_value()) << movie.error().display();
    auto reader = VideoReader::open(std::move(*movie), 0, format);
    EXPECT_TRUE(reader.has_value()) << reader.error().display();
    return std::move(*reader);
}

// `advance` answers a result around an optional: an error fails the check and ends the list early,
// an empty optional is the end of the movie. Either way the times so far come back, and the
// caller's count exposes a short list.
std::vector<FrameTime> frame_times(const std::filesystem::path& path)
{
    VideoReader reader = open_reader(path);
    std::vector<FrameTime> times;
    for (;;) {
        auto time = reader.advance();
        EXPECT_TRUE(time.has_value()) << time.error().display();
        if (!time || !*time)
            return times;
        times.push_back(**time);
    }
}

TEST(VideoReader, GivesEveryFrameWithItsExactPresentationTime)
{
    ScratchFolder folder;
    // B-frames make the decoder's output order differ from the file's; a shifted start must stay
    // shifted, as a camera movie that began after its recording does.
    struct Case {
        std::string name;
        std::string filter;
        std::int64_t first_ticks;
    };
    // 0.4 s at 15,360 ticks a second is 6,144 ticks.
    const Case cases[] = {
        {"from 0", "null", 0},
        {"from 0.4 s", "setpts=PTS+0.4/TB", 6144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "movie.mov";
        // A timescale of 15,360 divides evenly by 30 frames a second, 512 ticks each, so no
        // frame's time needs rounding.
        ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=2", "-vf", c.filter, "-c:v", "libx264",
                      "-bf", "3", "-pix_fmt", "yuv420p", "-video_track_timescale", "15360", path.string()}),
            "");
        auto movie = MovieFile::open(path);
        ASSERT_TRUE(movie.has_value()) << movie.error().display();
        ASSERT_EQ(movie->video_streams().size(), 1u);
        const VideoStreamInfo stream = movie->video_streams()[0];
        EXPECT_EQ(stream.width, 320);
        EXPECT_EQ(stream.height, 180);
        EXPECT_DOUBLE_EQ(stream.frame_rate, 30.0);
        EXPECT_EQ(stream.time_base_num, 1);
        EXPECT_EQ(stream.time_base_den, 15360);

        const std::vector<FrameTime> times = frame_times(path);
        // 2 s at 30 frames a second; frames the decoder holds back for reordering must come out at
        // the end too.
        ASSERT_EQ(times.size(), 60u);
        for (std::size_t index = 0; index < times.size(); ++index) {
            // In the shifted movie frame 59 is at 6,144 + 59 * 512 = 36,352 ticks, about 2.367 s.
            const std::int64_t ticks = c.first_ticks + static_cast<std::int64_t>(index) * 512;
            ASSERT_EQ(times[index].ticks, ticks) << "frame " << index;
            // Compared exactly: the time base is 1/15360, so a single division of the same ticks
            // gives the same double.
            ASSERT_EQ(times[index].seconds, static_cast<double>(ticks) / 15360) << "frame " << index;
        }
    }
}

// Pictures of one colour, read as each packed format at the stream's size.
TEST(VideoReader, ConvertsToEachPackedFormatWithTheMoviesColours)
{
    ScratchFolder folder;
    // 0x2060C0 as limited-range BT.601 (FFmpeg's default), as BT.709 the way HD cameras tag it, and
    // as full-range JPEG: read with the wrong matrix or range, a channel is off by about 10.
    struct Movie {
        std::string name;
        std::vector<std::string> encoding;
    };
    const Movie movies[] = {
        {"H.264, BT.601", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
        {"H.264, BT.709",
            {"-vf", "scale=out_color_matrix=bt709:out_range=tv", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-colorspace",
                "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"}},
        {"Motion JPEG, full range", {"-c:v", "mjpeg", "-q:v", "2"}},
    };
    struct Format {
        std::string name;
        PixelFormat format;
        int bytes;
        std::vector<int> expected;
    };
    // 0x2060C0 is red 0x20, green 0x60, blue 0xC0; the lists give the bytes in memory order. The
    // movies carry no alpha, so the fourth byte must be full.
    const Format formats[] = {
        {"BGRA", PixelFormat::Bgra, 4, {0xC0, 0x60, 0x20, 0xFF}},
        {"BGR", PixelFormat::Bgr24, 3, {0xC0, 0x60, 0x20}},
        {"RGB", PixelFormat::Rgb24, 3, {0x20, 0x60, 0xC0}},
        {"RGBA", PixelFormat::Rgba, 4, {0x20, 0x60, 0xC0, 0xFF}},
    };
    for (const Movie& m : movies) {
        SCOPED_TRACE(m.name);
        const auto path = folder / "colour.mov";
        std::vector<std::string> arguments{"-f", "lavfi", "-i", "color=c=0x2060C0:s=64x48:r=10:d=0.5"};
        arguments.insert(arguments.end(), m.encoding.begin(), m.encoding.end());
        arguments.push_back(path.string());
        ASSERT_EQ(run_ffmpeg(arguments), "");
        for (const Format& f : formats) {
            SCOPED_TRACE(f.name);
            VideoReader reader = open_reader(path, {.pixel_format = f.format});
            auto frame = reader.next();
            ASSERT_TRUE(frame.has_value()) << frame.error().display();
            ASSERT_TRUE(frame->has_value());
            ASSERT_EQ((*frame)->width, 64);
            ASSERT_EQ((*frame)->height, 48);
            ASSERT_EQ((*frame)->plane_count, 1);
            // Rows may be padded, so the stride is only bounded from below, and it is what steps
            // from row to row.
            ASSERT_GE((*frame)->strides[0], 64 * f.bytes);
            // Takes the pixel at column 32 of row 24, the middle. With BGR rows of 192 bytes that
            // is 24 * 192 + 32 * 3 = 4,704 bytes in. The slack of 4 below allows for lossy coding
            // yet stays under the error of a wrong matrix or range.
            const std::uint8_t* pixel = (*frame)->planes[0] + 24 * (*frame)->strides[0] + 32 * f.bytes;
            for (int byte = 0; byte < f.bytes; ++byte)
                EXPECT_NEAR(pixel[byte], f.expected[static_cast<std::size_t>(byte)], 4) << "byte " << byte;
        }
    }
}

TEST(VideoReader, ScalesToTheRequestedSizeAndKeepsTheNativePlanes)
{
    ScratchFolder folder;
    const auto path = folder / "bars.mov";
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=10:d=0.5", "-c:v", "libx264", "-pix_fmt",
                  "yuv420p", path.string()}),
        "");
    struct Case {
        std::string name;
        VideoFormat format;
        int width;
        int height;
        int planes;
    };
    // A side left out is worked out from the other by the movie's 16:9 shape: width 160 gives 160
    // * 180 / 320 = 90, height 36 gives 64. Both given are taken as they are, even if the picture
    // is stretched; with neither, the movie's size is kept.
    const Case cases[] = {
        {"native", {}, 320, 180, 3},
        {"native at half size", {.width = 160, .height = 90}, 160, 90, 3},
        {"planar YUV by width", {.pixel_format = PixelFormat::Yuv420p, .width = 160}, 160, 90, 3},
        {"grey by height", {.pixel_format = PixelFormat::Gray8, .height = 36}, 64, 36, 1},
        {"BGR stretched", {.pixel_format = PixelFormat::Bgr24, .width = 100, .height = 100}, 100, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoReader reader = open_reader(path, c.format);
        int frames = 0;
        // Returning false stops the reading. The movie has five frames, so ending at three shows
        // that the stop was obeyed, and the check after it that stopping counts as success.
        const auto read = for_each_frame(reader, [&](const VideoFrame& frame) -> pellix_core::Result<bool> {
            EXPECT_EQ(frame.width, c.width);
            EXPECT_EQ(frame.height, c.height);
            EXPECT_EQ(frame.plane_count, c.planes);
            // The FFmpeg frame handed along has to be the scaled one, not the decoder's.
            EXPECT_EQ(frame.av_frame->width, c.width);
            for (int plane = 0; plane < c.planes; ++plane)
                EXPECT_NE(frame.planes[static_cast<std::size_t>(plane)], nullptr);
            return ++frames < 3;
        });
        ASSERT_TRUE(read.has_value()) << read.error().display();
        EXPECT_EQ(frames, 3);
    }

    // The grey picture is the luma the native planes hold, so both describe the same pixels.
    VideoReader native = open_reader(path);
    VideoReader grey = open_reader(path, {.pixel_format = PixelFormat::Gray8});
    const auto native_frame = native.next();
    const auto grey_frame = grey.next();
    // Each frame is a result around an optional; both layers must hold before the loops follow the
    // pointers.
    ASSERT_TRUE(native_frame && *native_frame && grey_frame && *grey_frame);
    // Native luma is limited range, 16 to 235, and the grey picture full range, so grey is scaled
    // by 219/255 and raised by 16: 255 becomes 235. The mean of the differences over 57,600 pixels
    // must stay under 1.5 levels.
    double difference = 0;
    for (int row = 0; row < 180; ++row)
        for (int column = 0; column < 320; ++column)
            difference += std::abs(
                (*native_frame)->planes[0][row * (*native_frame)->strides[0] + column]
                - (*grey_frame)->planes[0][row * (*grey_frame)->strides[0] + column] * 219.0 / 255.0 - 16.0);
    EXPECT_LT(difference / (320.0 * 180.0), 1.5);
}

TEST(VideoReader, RefusesWhatItCannotGive)
{
    ScratchFolder folder;
    const auto video = folder / "video.mov";
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=0.3", "-c:v", "libx264", video.string()}), "");
    const auto audio = folder / "audio.mov";
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "sine=d=0.3", "-c:a", "pcm_s16le", audio.string()}), "");
    struct Case {
        std::string name;
        std::filesystem::path path;
        VideoFormat format;
        std::string message;
    };
    // The sound-only file still opens as a movie; the refusal comes from the video reader. The
    // format cases use a file that does have a video track, so only the size can be refused.
    const Case cases[] = {
        {"no video track", audio, {}, "the movie has no video track 0"},
        {"negative width", video, {.width = -2}, "invalid video format"},
        {"huge height", video, {.height = 20'000}, "invalid video format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto movie = MovieFile::open(c.path);
        ASSERT_TRUE(movie.has_value()) << movie.error().display();
        const auto reader = VideoReader::open(std::move(*movie), 0, c.format);
        ASSERT_FALSE(reader.has_value());
        EXPECT_EQ(reader.error().message(), c.message);
    }

    // A picture only exists between advancing and the end.
    VideoReader reader = open_reader(video);
    EXPECT_FALSE(reader.picture().has_value());
    int frames = 0;
    while (auto time = reader.advance()) {
        if (!*time)
            break;
        ++frames;
    }
    // 0.3 s at 10 frames a second.
    EXPECT_EQ(frames, 3);
    EXPECT_FALSE(reader.picture().has_value());
    // Asking again after the end is no error; it gives an empty optional.
    const auto after = reader.next();
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(after->has_value());
}

} // namespace
} // namespace pellix_bridge::platform::ffmpeg
