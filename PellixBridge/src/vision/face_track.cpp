/*
 * Turns a movie into a list of face positions over time. One loop decodes the first video stream,
 * picks frames by their time and submits them to a detection pool; once the loop ends, the pool's
 * faces become samples in the same order. Both public trackers share that loop and differ only in
 * the sampling interval. The reply function wraps the sampled variant, turning a bad path or a
 * failure into an error reply and the samples into JSON.
 */
#include "vision/face_track.hpp"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>

#include "media/movie_path.hpp"
#include "platform/ffmpeg/video_reader.hpp"
#include "runtime/reply.hpp"
#include "vision/detection_pool.hpp"
#include "vision/face_detector.hpp"

namespace pellix_bridge::vision {
namespace {

using pellix_core::Result;
namespace ffmpeg = platform::ffmpeg;
namespace json = pellix_core::json;

// The grey working picture: the frame itself when it is small enough, else scaled down to 640
// pixels on its long side.
ffmpeg::VideoFormat working_format(const ffmpeg::VideoStreamInfo& stream)
{
    // Sets the long side only, and only above the limit: 1920x1080 gets width 640, 1080x1920 gets
    // height 640, and 640x480 keeps its size. A square picture goes by its width.
    ffmpeg::VideoFormat format{.pixel_format = ffmpeg::PixelFormat::Gray8};
    if (stream.width >= stream.height && stream.width > face_working_side)
        format.width = face_working_side;
    else if (stream.height > stream.width && stream.height > face_working_side)
        format.height = face_working_side;
    return format;
}

Result<std::vector<FaceSample>> track(
    const std::filesystem::path& path, const std::optional<std::filesystem::path>& cascade, double sampling_seconds)
{
    auto movie = PELLIX_TRY(ffmpeg::MovieFile::open(path));
    // Answered before the pool starts, so a movie without video needs no cascade.
    if (movie.video_streams().empty())
        return std::vector<FaceSample>{};
    // Worked out first, because the next step moves the movie into the reader.
    const ffmpeg::VideoFormat format = working_format(movie.video_streams()[0]);
    auto reader = PELLIX_TRY(ffmpeg::VideoReader::open(std::move(movie), 0, format));
    DetectionPool pool = PELLIX_TRY(DetectionPool::start(cascade, DetectionPool::default_workers()));

    double next_seconds = 0;
    while (const std::optional<ffmpeg::FrameTime> time = PELLIX_TRY(reader.advance())) {
        // At 24 frames a second and 0.2 s sampling, the frames at 0, 0.208 and 0.417 s are taken:
        // after 0 the next time is 0.2, after 0.208 it is 0.408. An interval of 0 takes each frame
        // whose time does not go backwards.
        if (time->seconds < next_seconds)
            continue;
        next_seconds = time->seconds + sampling_seconds;
        const ffmpeg::VideoFrame picture = PELLIX_TRY(reader.picture());
        // Wraps the decoded plane without copying, with its stride as rows may be padded. The
        // const_cast is for cv::Mat's constructor; submit only reads the pixels and clones them
        // before it returns.
        const cv::Mat grey(picture.height, picture.width, CV_8UC1, const_cast<std::uint8_t*>(picture.planes[0]),
            static_cast<std::size_t>(picture.strides[0]));
        // Seconds become whole milliseconds, 0.2083 giving 208.
        pool.submit(std::round(time->seconds * 1000.0), grey);
        // The samples found so far are discarded anyway.
        if (pool.failed())
            break;
    }
    // After a break this returns the detection error, so a partial list is not taken for a full
    // one.
    const std::vector<TimedFace> faces = PELLIX_TRY(pool.finish());
    std::vector<FaceSample> samples;
    samples.reserve(faces.size());
    for (const TimedFace& found : faces)
        samples.push_back(FaceSample{.t = found.t, .x = found.face.x, .y = found.face.y, .size = found.face.size});
    return samples;
}

} // namespace

Result<std::vector<FaceSample>> track_faces(
    const std::filesystem::path& movie, const std::optional<std::filesystem::path>& cascade)
{
    return track(movie, cascade, face_sampling_seconds);
}

Result<std::vector<FaceSample>> track_faces_every_frame(
    const std::filesystem::path& movie, const std::optional<std::filesystem::path>& cascade)
{
    return track(movie, cascade, 0);
}

std::string face_track_reply(const char* path)
{
    const std::optional<std::filesystem::path> movie = media::movie_path(path);
    if (!movie)
        return runtime::error_reply(media::invalid_path_message);
    const auto samples = track_faces(*movie);
    if (!samples)
        return runtime::error_reply(samples.error().message());
    json::Node::Array values;
    values.reserve(samples->size());
    for (const FaceSample& sample : *samples)
        values.push_back(json::Node(json::Node::Object{
            {"t", json::Node::floating(sample.t)},
            {"x", json::Node::floating(sample.x)},
            {"y", json::Node::floating(sample.y)},
            {"size", json::Node::floating(sample.size)},
        }));
    return runtime::encode_reply(json::Node(json::Node::Object{{"samples", json::Node(std::move(values))}}));
}

} // namespace pellix_bridge::vision
