#pragma once

// Movies and jobs for the exporter's tests: sources made by the ffmpeg command line, job texts as
// the back end writes them, and the output's pictures decoded by the module's movie reader.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/ffmpeg/movie_file.hpp"
#include "platform/ffmpeg/video_reader.hpp"
#include "pellix_testing/run_program.hpp"

namespace export_fixtures {

// Frame i of the numbered source is flat grey with luma 16 + 6i (36 frames: 1.2 s at 30 fps).
inline constexpr int numbered_frames = 36;
inline int numbered_luma(int index)
{
    return 16 + 6 * index;
}

inline void make_movie(const std::vector<std::string>& ffmpeg_arguments)
{
    std::vector<std::string> command{"ffmpeg", "-v", "error", "-nostdin", "-y"};
    command.insert(command.end(), ffmpeg_arguments.begin(), ffmpeg_arguments.end());
    const auto made = pellix_testing::run_program(command);
    ASSERT_EQ(made.exit_code, 0) << made.errors;
}

// Lossless (FFV1), so that every decoded frame holds exactly its number's luma.
inline void make_numbered(const std::filesystem::path& path, int width = 320, int height = 240)
{
    make_movie({"-f", "lavfi", "-i",
        fmt::format("color=c=black:s={}x{}:r=30:d=1.2,format=yuv420p,geq=lum='16+6*N':cb=128:cr=128", width, height),
        "-c:v", "ffv1", "-pix_fmt", "yuv420p", path.string()});
}

// Busy moving content, H.264 as a recording is.
inline void make_busy(const std::filesystem::path& path, double seconds, int width = 320, int height = 240)
{
    make_movie({"-f", "lavfi", "-i", fmt::format("testsrc2=s={}x{}:r=30:d={}", width, height, seconds), "-c:v",
        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path.string()});
}

inline std::string frame_record(double t)
{
    return fmt::format(R"({{"t":{},"zoom":1,"focusX":0.5,"focusY":0.5,"ripples":[],"cameraScale":1}})", t);
}

// Recording times of output frames at `fps`, whole milliseconds as the back end writes them.
inline std::vector<double> times_at(int fps, int count)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i)
        times.push_back(std::floor(i * 1000.0 / fps));
    return times;
}

struct JobSpec {
    JobSpec(std::string media_path, std::string output_path)
        : media(std::move(media_path))
        , output(std::move(output_path))
    {
    }

    std::string media;
    std::string output;
    std::string format = "mp4";
    int fps = 30;
    int width = 320;
    int height = 240;
    long bitrate = 600'000;
    std::vector<double> times = times_at(30, 30);
    // The "audio" part as JSON text; empty for a job without one.
    std::string audio;
};

// The screen fills the whole canvas: no padding, no rounding, no shadow.
inline std::string job_text(const JobSpec& spec)
{
    std::string frames;
    for (const double t : spec.times)
        frames += (frames.empty() ? "" : ",") + frame_record(t);
    return fmt::format(R"({{"media":{},"output":{},"format":"{}","fps":{},"bitrate":{},)"
                       R"("layout":{{"width":{},"height":{},"x":0,"y":0,"w":{},"h":{},"radius":0,"pad":0}},)"
                       R"("style":{{"background":{{"type":"solid","color":"#000000"}},"shadow":0,)"
                       R"("cursor":{{"visible":false,"size":1,"clickEffect":false}}}},)"
                       R"("frames":[{}]{}}})",
        nlohmann::json(spec.media).dump(), nlohmann::json(spec.output).dump(), spec.format, spec.fps, spec.bitrate, spec.width,
        spec.height, spec.width, spec.height, frames, spec.audio.empty() ? "" : R"(,"audio":)" + spec.audio);
}

// Everything ffprobe says of the streams and the container.
inline nlohmann::json full_probe(const std::filesystem::path& movie)
{
    const auto probed = pellix_testing::run_program(
        {"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", movie.string()});
    if (probed.exit_code != 0)
        return nullptr;
    return nlohmann::json::parse(probed.output, nullptr, false);
}

// Luma planes of every frame of the first video track, in order.
struct LumaFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> y;

    int at(int x, int row) const { return y[static_cast<std::size_t>(row) * width + x]; }
};

// The first plane of every frame of the first video track, in order, decoded to `format`
// (`bytes_per_pixel` bytes a pixel in that plane), its rows packed without padding.
struct PlaneFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
};

inline std::vector<PlaneFrame> decoded_first_planes(
    const std::filesystem::path& movie, pellix_bridge::platform::ffmpeg::PixelFormat format, int bytes_per_pixel)
{
    namespace ffmpeg = pellix_bridge::platform::ffmpeg;
    std::vector<PlaneFrame> frames;
    auto file = ffmpeg::MovieFile::open(movie);
    if (!file)
        return frames;
    auto reader = ffmpeg::VideoReader::open(std::move(*file), 0, {.pixel_format = format});
    if (!reader)
        return frames;
    while (auto frame = reader->next()) {
        if (!*frame)
            break;
        const auto& picture = **frame;
        PlaneFrame plane{picture.width, picture.height, {}};
        for (int row = 0; row < picture.height; ++row) {
            const std::uint8_t* line = picture.planes[0] + static_cast<std::ptrdiff_t>(row) * picture.strides[0];
            plane.bytes.insert(plane.bytes.end(), line, line + picture.width * bytes_per_pixel);
        }
        frames.push_back(std::move(plane));
    }
    return frames;
}

inline std::vector<LumaFrame> decoded_luma(const std::filesystem::path& movie)
{
    std::vector<LumaFrame> frames;
    for (PlaneFrame& plane : decoded_first_planes(movie, pellix_bridge::platform::ffmpeg::PixelFormat::Yuv420p, 1))
        frames.push_back({plane.width, plane.height, std::move(plane.bytes)});
    return frames;
}

} // namespace export_fixtures
