// pellix_face_track on camera movies of drawn faces, written by the movie writer as a recording's
// "webcam.mov" is.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "PellixBridge.h"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/drawn_faces.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "platform/ffmpeg/video_reader.hpp"
#include "vision/face_detector.hpp"
#include "vision/face_track.hpp"

namespace pellix_bridge::vision {
namespace {

using pellix_testing::DrawnFace;
using pellix_testing::FaceMovie;
using pellix_testing::ScratchFolder;

nlohmann::json track(const std::filesystem::path& movie)
{
    char* text = pellix_face_track(movie.c_str());
    EXPECT_NE(text, nullptr);
    if (text == nullptr)
        return nullptr;
    const std::string copy(text);
    pellix_string_free(text);
    return nlohmann::json::parse(copy);
}

// The presentation times of every frame, as the movie reader gives them.
std::vector<double> frame_seconds(const std::filesystem::path& path)
{
    auto movie = platform::ffmpeg::MovieFile::open(path);
    EXPECT_TRUE(movie.has_value());
    auto reader = platform::ffmpeg::VideoReader::open(std::move(*movie), 0, {});
    EXPECT_TRUE(reader.has_value());
    std::vector<double> seconds;
    while (auto time = reader->advance()) {
        if (!*time)
            break;
        seconds.push_back((*time)->seconds);
    }
    return seconds;
}

// The frames the tracker must analyse: the first at or after 0 s, then the first at or after each
// analysed one's time + 0.2 s, as indices into `seconds`.
std::vector<std::size_t> sampled_frames(const std::vector<double>& seconds)
{
    std::vector<std::size_t> frames;
    double next = 0;
    for (std::size_t index = 0; index < seconds.size(); ++index)
        if (seconds[index] >= next) {
            frames.push_back(index);
            next = seconds[index] + 0.2;
        }
    return frames;
}

// A large face crossing from left to right at the height of the frame's middle, and a smaller one
// standing still top right.
DrawnFace large_face(int index)
{
    return {130.0 + 300.0 * index / 89.0, 200, 200};
}
const DrawnFace small_face{575, 110, 90};

class FaceTrack : public ::testing::Test {
protected:
    std::filesystem::path write(const FaceMovie& movie, const pellix_testing::FaceScene& scene)
    {
        const auto path = m_folder / "webcam.mov";
        EXPECT_EQ(pellix_testing::write_face_movie(path, movie, scene), "");
        return path;
    }

    ScratchFolder m_folder;
};

TEST_F(FaceTrack, FollowsTheLargerFaceFiveTimesASecond)
{
    const auto movie = write({}, [](int index) { return std::vector<DrawnFace>{large_face(index), small_face}; });
    const std::vector<double> seconds = frame_seconds(movie);
    ASSERT_EQ(seconds.size(), 90u);
    const std::vector<std::size_t> expected = sampled_frames(seconds);

    const nlohmann::json reply = track(movie);
    ASSERT_TRUE(reply.contains("samples")) << reply;
    const nlohmann::json& samples = reply["samples"];
    ASSERT_EQ(samples.size(), expected.size()) << reply;
    EXPECT_GE(samples.size(), 13u);
    EXPECT_LE(samples.size(), 15u);
    EXPECT_EQ(samples[0]["t"], 0.0);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        SCOPED_TRACE("sample " + std::to_string(k));
        const nlohmann::json& sample = samples[k];
        const double t = sample["t"].get<double>();
        EXPECT_EQ(t, std::round(seconds[expected[k]] * 1000));
        EXPECT_EQ(t, std::floor(t));
        if (k > 0) {
            EXPECT_GE(t - samples[k - 1]["t"].get<double>(), 200.0);
            // The first frame after the step: at most one frame (33.3 ms) later, rounding aside.
            EXPECT_LE(t - samples[k - 1]["t"].get<double>(), 234.0);
        }
        const DrawnFace face = large_face(static_cast<int>(expected[k]));
        EXPECT_NEAR(sample["x"].get<double>(), face.x / 640, 0.03);
        EXPECT_NEAR(sample["y"].get<double>(), face.y / 360, 0.03);
        EXPECT_NEAR(sample["size"].get<double>(), face.height / 360, 0.3 * face.height / 360);
    }
}

TEST_F(FaceTrack, KeepsItsScheduleThroughFramesWithoutAFace)
{
    // No face from frame 31 to 58: a tracker that waited for a face before moving its schedule on
    // would sample frame 59, off the 0.2 s steps.
    const auto movie = write({}, [](int index) {
        return index > 30 && index < 59 ? std::vector<DrawnFace>{} : std::vector<DrawnFace>{large_face(index)};
    });
    const std::vector<double> seconds = frame_seconds(movie);
    std::vector<double> expected;
    for (const std::size_t frame : sampled_frames(seconds))
        if (frame <= 30 || frame >= 59)
            expected.push_back(std::round(seconds[frame] * 1000));

    const nlohmann::json reply = track(movie);
    ASSERT_TRUE(reply.contains("samples")) << reply;
    std::vector<double> times;
    for (const nlohmann::json& sample : reply["samples"])
        times.push_back(sample["t"].get<double>());
    EXPECT_EQ(times, expected);
}

TEST_F(FaceTrack, GivesTimesAndPlacesAsTheMovieShowsThem)
{
    struct Case {
        std::string name;
        FaceMovie movie;
        DrawnFace face;
        double first_t;
    };
    const Case cases[] = {
        // Fractions from the top-left corner: a face high in the frame is above the middle.
        {"a face in the upper half", {.frames = 15}, {320, 100, 180}, 0},
        // A camera that started late keeps its place on the recording's timeline.
        {"a first frame at 0.4 s", {.frames = 15, .first_frame_seconds = 0.4}, {200, 180, 200}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto movie = write(c.movie, [&c](int) { return std::vector<DrawnFace>{c.face}; });
        const nlohmann::json reply = track(movie);
        ASSERT_TRUE(reply.contains("samples")) << reply;
        ASSERT_EQ(reply["samples"].size(), 3u) << reply;
        const nlohmann::json& first = reply["samples"][0];
        EXPECT_EQ(first["t"], c.first_t);
        EXPECT_NEAR(first["x"].get<double>(), c.face.x / 640, 0.03);
        EXPECT_NEAR(first["y"].get<double>(), c.face.y / 360, 0.03);
    }
}

TEST_F(FaceTrack, AnswersMoviesWithoutPicturesAndBadPaths)
{
    const auto audio = m_folder / "audio.mov";
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", audio.string()}), "");
    EXPECT_EQ(track(audio), nlohmann::json::parse(R"({"samples":[]})"));

    const auto fifo = m_folder / "fifo.mov";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(m_folder / "folder.mov");
    pellix_testing::write_content(m_folder / "notes.mov", "not a movie");
    struct Case {
        std::string name;
        std::filesystem::path path;
        std::string error;
    };
    const Case cases[] = {
        {"missing", m_folder / "missing.mov", "could not open the movie: No such file or directory"},
        {"folder", m_folder / "folder.mov", "not a regular file"},
        {"FIFO", fifo, "not a regular file"},
        {"text", m_folder / "notes.mov", "not a movie file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(track(c.path), nlohmann::json({{"error", c.error}}));
    }
    char* reply = pellix_face_track(nullptr);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(std::string(reply), R"({"error":"invalid path"})");
    pellix_string_free(reply);
}

TEST_F(FaceTrack, SaysWhenTheCascadeIsMissing)
{
    const auto movie = write({.frames = 3}, [](int) { return std::vector<DrawnFace>{{320, 180, 200}}; });
    pellix_testing::write_content(m_folder / "broken.xml", "<opencv_storage><cascade>");
    for (const auto& cascade : {m_folder / "missing.xml", m_folder / "broken.xml"}) {
        SCOPED_TRACE(cascade.filename().string());
        const auto samples = track_faces(movie, cascade);
        ASSERT_FALSE(samples.has_value());
        EXPECT_EQ(samples.error().message(), "face detection data is missing (install opencv-data)");
    }
    EXPECT_TRUE(installed_face_cascade().has_value());
}

} // namespace
} // namespace pellix_bridge::vision
