/*
 * Draws simple frontal faces with OpenCV shapes and can encode a sequence of such pictures as a
 * movie. For each frame the scene callback gives the faces, draw_faces paints them into a reused
 * picture, and the converted pixels go to a MovieWriter with a computed time stamp. The writer has
 * to be created, started, fed in frame order and finished, and an error at one of these steps is
 * returned as text. An empty string means the movie is complete.
 */
#include "pellix_testing/drawn_faces.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "pellix_encoder/writer/movie_writer.hpp"
#include "pellix_testing/writer_pacing.hpp"

namespace pellix_testing {
namespace {

using pellix_encoder::writer::MovieWriter;
using pellix_encoder::writer::TrackKind;

// OpenCV orders the channels blue, green, red, so skin has red 225 and blue 150.
const cv::Scalar background(90, 110, 80);
const cv::Scalar skin(150, 180, 225);
const cv::Scalar white(250, 250, 250);
const cv::Scalar dark(40, 40, 60);
const cv::Scalar nose_shade(120, 145, 195);
const cv::Scalar lips(90, 90, 170);
const cv::Scalar hair(30, 40, 60);
const cv::Scalar shirt(140, 70, 40);

void draw_shoulders(cv::Mat& bgr, const DrawnFace& face)
{
    const double h = face.height;
    // All sizes scale with the face height. With height 100 and y 50 the chin is at 100, the neck
    // runs from 90 to 120, and the shirt's ellipse is centred at 180 with a half height of 60, so
    // its top meets the neck's lower end at 120.
    const double chin = face.y + h / 2;
    cv::rectangle(bgr, cv::Point2d(face.x - h * 0.14, chin - h * 0.1), cv::Point2d(face.x + h * 0.14, chin + h * 0.2),
        skin, -1, cv::LINE_AA);
    cv::ellipse(bgr, cv::Point2d(face.x, chin + h * 0.2 + h * 0.6), cv::Size2d(h * 0.9, h * 0.6), 0, 0, 360, shirt, -1,
        cv::LINE_AA);
}

void draw_face(cv::Mat& bgr, const DrawnFace& face)
{
    const double h = face.height;
    const double w = h * 0.78;
    const cv::Point2d centre(face.x, face.y);
    // Without the dark hair around the forehead the cascade misses many of these faces.
    cv::ellipse(bgr, centre - cv::Point2d(0, h * 0.08), cv::Size2d(w / 2 + h * 0.04, h / 2), 0, 0, 360, hair, -1,
        cv::LINE_AA);
    // The skin goes over the hair ellipse, which is slightly wider and sits higher, so hair stays
    // visible around the top. Ellipse sizes are half axes, hence the division by 2.
    cv::ellipse(bgr, centre, cv::Size2d(w / 2, h / 2), 0, 0, 360, skin, -1, cv::LINE_AA);
    const double eye_y = face.y - h * 0.1;
    // The sign mirrors one eye and its brow about the face's middle line.
    for (const int side : {-1, 1}) {
        const cv::Point2d eye(face.x + side * w * 0.21, eye_y);
        cv::ellipse(bgr, eye, cv::Size2d(w * 0.1, h * 0.045), 0, 0, 360, white, -1, cv::LINE_AA);
        cv::circle(bgr, eye, static_cast<int>(std::lround(h * 0.035)), dark, -1, cv::LINE_AA);
        // Since y grows downwards, the angles 180 to 360 trace the upper half of the ellipse,
        // which makes a brow. The line is at least 1 pixel thick: at height 10 the product 0.25
        // would round to 0.
        cv::ellipse(bgr, eye - cv::Point2d(0, h * 0.09), cv::Size2d(w * 0.14, h * 0.03), 0, 180, 360, dark,
            std::max(1, static_cast<int>(std::lround(h * 0.025))), cv::LINE_AA);
    }
    const std::vector<cv::Point> nose{
        cv::Point2d(face.x, eye_y + h * 0.02),
        cv::Point2d(face.x - w * 0.07, face.y + h * 0.12),
        cv::Point2d(face.x + w * 0.07, face.y + h * 0.12),
    };
    cv::fillConvexPoly(bgr, nose, nose_shade, cv::LINE_AA);
    cv::ellipse(bgr, cv::Point2d(face.x, face.y + h * 0.25), cv::Size2d(w * 0.2, h * 0.05), 0, 0, 360, lips, -1,
        cv::LINE_AA);
}

} // namespace

void draw_faces(cv::Mat& bgr, const std::vector<DrawnFace>& faces)
{
    // Clearing the whole picture first lets the caller reuse it from frame to frame. Later faces
    // in the list cover earlier ones.
    bgr.setTo(background);
    for (const DrawnFace& face : faces) {
        if (face.shoulders)
            draw_shoulders(bgr, face);
        draw_face(bgr, face);
    }
    cv::GaussianBlur(bgr, bgr, cv::Size(5, 5), 1.2);
}

std::string write_face_movie(const std::filesystem::path& path, const FaceMovie& movie, const FaceScene& scene)
{
    auto created = MovieWriter::create(path,
        pellix_encoder::writer::VideoSettings{.width = static_cast<std::uint64_t>(movie.width),
            .height = static_cast<std::uint64_t>(movie.height),
            .fps = static_cast<std::uint32_t>(movie.fps)}, pellix_core::domain::capture::AudioTracks{});
    if (!created)
        return created.error().display();
    MovieWriter& writer = **created;
    // Any host time will do as the recording's start; frames are placed after it.
    constexpr std::int64_t start_ns = 1'000'000'000;
    if (auto started = writer.start(start_ns); !started)
        return started.error().display();

    cv::Mat bgr(movie.height, movie.width, CV_8UC3);
    cv::Mat bgra;
    // Multiplying before dividing keeps rounding from adding up: at 30 fps frame 1 is 33,333,333
    // ns after frame 0 and frame 3 is exactly 100,000,000 ns after it. The rate must not be zero.
    const auto frame_ns = [&](int index) {
        return start_ns + static_cast<std::int64_t>(std::llround(movie.first_frame_seconds * 1e9))
            + static_cast<std::int64_t>(index) * 1'000'000'000 / movie.fps;
    };
    for (int index = 0; index < movie.frames; ++index) {
        draw_faces(bgr, scene(index));
        cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
        pellix_sample sample{};
        sample.struct_size = sizeof(pellix_sample);
        sample.valid = 1;
        sample.data_ready = 1;
        sample.media_type = PELLIX_MEDIA_VIDEO;
        sample.pts = pellix_time{frame_ns(index), 1'000'000'000, PELLIX_TIME_VALID};
        // Taking the difference of two starts leaves no gap between frames; at 30 fps the first
        // three last 33,333,333, 33,333,333 and 33,333,334 ns.
        sample.duration = pellix_time{frame_ns(index + 1) - frame_ns(index), 1'000'000'000, PELLIX_TIME_VALID};
        sample.width = movie.width;
        sample.height = movie.height;
        sample.pixel_format = PELLIX_PIX_BGRA;
        // The sample only points at the pixels of bgra, and the next conversion writes into the
        // same buffer because size and type stay the same.
        sample.planes[0] = bgra.data;
        sample.strides[0] = static_cast<std::int32_t>(bgra.step[0]);
        writer.append(TrackKind::Screen, sample, 0);
        // The writer drops what its queue cannot take; waiting keeps every frame.
        wait_until_handled(writer, TrackKind::Screen, static_cast<std::uint64_t>(index) + 1);
    }
    // The end is where one more frame would start, so the last frame keeps its full duration.
    const auto finished = writer.finish(frame_ns(movie.frames));
    if (!finished)
        return finished.error().display();
    const auto counts = writer.counts(TrackKind::Screen);
    if (counts.dropped != 0)
        return "the movie writer dropped frames";
    return "";
}

} // namespace pellix_testing
