// pellix_camera_cutout through its C function: a camera movie of a composited person recorded by
// the real movie writer, cut out and looked at as other programs read it (ffprobe, ffmpeg).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PellixBridge.h"
#include "pellix_encoder/writer/movie_writer.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/person_composite.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/synthetic_media.hpp"

namespace {

using pellix_core::domain::TrackKind;
using pellix_encoder::writer::MovieWriter;
using pellix_encoder::writer::VideoSettings;
using pellix_testing::ScratchFolder;

constexpr int width = 320;
constexpr int height = 240;
constexpr int fps = 15;
// 30 frames at 15 per second make the 2 seconds that the progress checks below count on.
constexpr int frame_count = 30;

// Copies the reply before releasing it, as the module's memory must not be read after
// pellix_string_free. A null reply marks the test as failed and becomes a JSON null, so the caller
// can go on to its own checks.
nlohmann::json reply_of(char* text)
{
    EXPECT_NE(text, nullptr);
    if (text == nullptr)
        return nullptr;
    const std::string copy(text);
    pellix_string_free(text);
    return nlohmann::json::parse(copy);
}

// Where the person stands in frame `index`: swaying a little from side to side.
pellix_testing::PersonPose pose_of(int index)
{
    // The second value moves from 0.56 at frame 0 to 0.618 at frame 29, so successive frames
    // differ while the person stays well inside the picture.
    return {0.75, 0.56 + 0.002 * index, false};
}

// 2 s at 15 fps of the person over a photograph, recorded as a camera track is.
std::string make_person_movie(const std::filesystem::path& path)
{
    // Failures are returned as text and an empty string means success, because this runs in the
    // suite's setup; the tests assert on the stored text before they use the movie.
    std::string error;
    const auto compositor = pellix_testing::PersonCompositor::load(width, height, error);
    if (!compositor)
        return error;
    auto created = MovieWriter::create(path, VideoSettings{.width = width, .height = height, .fps = fps}, pellix_core::domain::capture::AudioTracks{});
    if (!created)
        return created.error().display();
    MovieWriter& writer = **created;
    constexpr std::int64_t start_ns = 1'000'000'000;
    // Whole-number division gives 66,666,666 ns, so the last frame starts at 2,933,333,314 ns and
    // the movie is finished at 2,999,999,980 ns, just after that frame's full duration.
    constexpr std::int64_t frame_ns = 1'000'000'000 / fps;
    if (auto started = writer.start(start_ns); !started)
        return started.error().display();
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    for (int index = 0; index < frame_count; ++index) {
        const pellix_testing::PersonFrame frame = compositor->compose(3, pose_of(index));
        // The compositor gives red, green, blue, alpha and the sample is declared as BGRA, so the
        // first and third bytes change places. Alpha is set to 255, which makes the recording
        // fully opaque: any transparency found in the cut-out was made by the cut-out itself.
        for (std::size_t pixel = 0; pixel < frame.person.size(); ++pixel) {
            bgra[pixel * 4] = frame.rgba[pixel * 4 + 2];
            bgra[pixel * 4 + 1] = frame.rgba[pixel * 4 + 1];
            bgra[pixel * 4 + 2] = frame.rgba[pixel * 4];
            bgra[pixel * 4 + 3] = 255;
        }
        // Starts out all zero, so the fields not set below have a defined value.
        pellix_sample sample{};
        sample.struct_size = sizeof sample;
        sample.valid = 1;
        sample.data_ready = 1;
        sample.media_type = PELLIX_MEDIA_VIDEO;
        sample.pts = pellix_testing::nanoseconds(start_ns + index * frame_ns);
        sample.dts = sample.pts;
        sample.duration = pellix_testing::nanoseconds(frame_ns);
        sample.width = width;
        sample.height = height;
        sample.pixel_format = PELLIX_PIX_BGRA;
        // The sample merely points at the buffer, which is declared outside the loop and filled
        // again for each frame.
        sample.planes[0] = bgra.data();
        sample.strides[0] = width * 4;
        writer.append(TrackKind::Screen, sample, 0);
        // The writer's queue is sized for live capture; a burst faster than that would drop frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    if (auto finished = writer.finish(start_ns + frame_count * frame_ns); !finished)
        return finished.error().display();
    // A short movie would make the tests fail far from the cause, so the 30 frames they rely on
    // are confirmed here, once finish has returned.
    if (writer.counts(TrackKind::Screen).appended != frame_count)
        return "the writer dropped frames";
    return "";
}

// The first frame of `movie` decoded by ffmpeg as RGBA; empty when it cannot be.
std::vector<std::uint8_t> first_frame_rgba(const std::filesystem::path& movie)
{
    const auto decoded = pellix_testing::run_program({"ffmpeg", "-nostdin", "-v", "error", "-i", movie.string(),
        "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    // One frame is 320 x 240 pixels of 4 bytes, 307,200 in all. Any other size means a wrong
    // picture or none, and pixel positions computed from these dimensions would point to the wrong
    // place.
    if (decoded.exit_code != 0 || decoded.output.size() != static_cast<std::size_t>(width) * height * 4)
        return {};
    return {decoded.output.begin(), decoded.output.end()};
}

// Lists the entries whose names start with ".cutout-", which the tests expect to be gone when a
// call returns, whether it succeeded or failed.
std::vector<std::string> leftovers(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".cutout-"))
            names.push_back(entry.path().filename().string());
    return names;
}

// Collects the reported fractions in the order they arrive. The lock allows reports from another
// thread than the one that reads the list, and the object has to outlive the call it is passed to.
struct Progress {
    std::mutex mutex;
    std::vector<double> fractions;

    // Static, so that it can be passed as a plain C function pointer; the object comes back
    // through the context argument.
    static void record(double fraction, void* context)
    {
        auto* self = static_cast<Progress*>(context);
        std::lock_guard lock(self->mutex);
        self->fractions.push_back(fraction);
    }
};

// Shares one recorded movie among its tests, since recording takes at least 30 pauses of 15 ms
// plus the composing. The tests treat the movie as read-only and write their output to folders of
// their own.
class CameraCutout : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new ScratchFolder;
        s_movie_error = make_person_movie(*s_folder / "webcam.mov");
    }
    static void TearDownTestSuite()
    {
        // The folder is deleted explicitly when the suite ends, and the pointer is cleared so that
        // nothing can use it afterwards.
        delete s_folder;
        s_folder = nullptr;
    }

    static inline ScratchFolder* s_folder = nullptr;
    static inline std::string s_movie_error;
};

// Follows one successful run from the reply through the stream's format and frame times to the
// pixels and the progress reports. Conditions that later lines depend on are asserted, so a bad
// file stops the test before it is indexed.
TEST_F(CameraCutout, WritesProResWithAlphaAtTheCamerasFrameTimes)
{
    ASSERT_EQ(s_movie_error, "");
    const std::filesystem::path input = *s_folder / "webcam.mov";
    // The output gets a folder to itself, so whatever else is found there can only come from this
    // run.
    ScratchFolder bundle;
    const std::filesystem::path output = bundle / "webcam-cutout.mov";

    Progress progress;
    const nlohmann::json reply
        = reply_of(pellix_camera_cutout(input.c_str(), output.c_str(), &Progress::record, &progress));
    EXPECT_EQ(reply, nlohmann::json::parse(R"({"frames":30})"));
    EXPECT_TRUE(leftovers(bundle.path()).empty());

    // Packets are counted by reading the file and not taken from a header, so the number reflects
    // what was really written.
    const auto probed = pellix_testing::run_program({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
        "stream=codec_name,pix_fmt,width,height,nb_read_packets", "-of", "json", output.string()});
    ASSERT_EQ(probed.exit_code, 0) << probed.errors;
    const nlohmann::json probe = nlohmann::json::parse(probed.output);
    ASSERT_EQ(probe["streams"].size(), 1u) << probe;
    const nlohmann::json& stream = probe["streams"][0];
    EXPECT_EQ(stream["codec_name"], "prores");
    EXPECT_TRUE(stream["pix_fmt"].get<std::string>().starts_with("yuva")) << stream["pix_fmt"];
    EXPECT_EQ(stream["width"], width);
    EXPECT_EQ(stream["height"], height);
    EXPECT_EQ(stream["nb_read_packets"], std::to_string(frame_count));

    std::vector<double> expected = pellix_testing::packet_times(input, 0);
    std::vector<double> actual = pellix_testing::packet_times(output, 0);
    // Only the input's times are sorted, as a camera movie may store its packets in decoding
    // order. The output's are compared as they stand and so must already be in display order.
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(actual.size(), static_cast<std::size_t>(frame_count));
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t index = 0; index < actual.size(); ++index)
        EXPECT_NEAR(actual[index], expected[index], 1e-6) << "frame " << index;

    // Transparent around the person, opaque in the middle of the body; the colours are the camera's.
    const std::vector<std::uint8_t> rgba = first_frame_rgba(output);
    // An empty result would make the lookups below read past the end of the vector, hence the
    // assertion.
    ASSERT_FALSE(rgba.empty());
    // Alpha is the fourth byte of a pixel. The bottom right corner, x 319 and y 239, falls on byte
    // 307,199, the last one of the frame.
    const auto alpha_at = [&](int x, int y) { return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3]; };
    for (const auto& [x, y] : {std::pair{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}})
        EXPECT_EQ(alpha_at(x, y), 0) << x << "," << y;
    // The chest: the middle of the portrait's crop, three quarters down it.
    const pellix_testing::PersonPose pose = pose_of(0);
    const int chest_x = static_cast<int>(pose.centre_x * width);
    // Measured upwards from the bottom edge by a fifth of the person's height, so the point
    // follows the pose if its size is changed.
    const int chest_y = static_cast<int>(height * (1 - pose.height_fraction * 0.2));
    EXPECT_EQ(alpha_at(chest_x, chest_y), 255);
    EXPECT_EQ(alpha_at(chest_x, height * 1 / 2), 255);

    std::lock_guard lock(progress.mutex);
    ASSERT_FALSE(progress.fractions.empty());
    EXPECT_EQ(progress.fractions.front(), 0.0);
    // One frame of 30 advances the fraction by about 0.033, above the smallest step of 0.02. The
    // tiny allowance absorbs rounding when two fractions are subtracted.
    for (std::size_t index = 1; index < progress.fractions.size(); ++index)
        EXPECT_GE(progress.fractions[index] - progress.fractions[index - 1], 0.02 - 1e-12);
    EXPECT_LE(*std::max_element(progress.fractions.begin(), progress.fractions.end()), 1.0);
    // 2 s in steps of at least 0.04 s of frames (0.0667 s each): one report a frame.
    EXPECT_EQ(progress.fractions.size(), static_cast<std::size_t>(frame_count));
}

TEST_F(CameraCutout, ReplacesAnExistingCutoutWithoutItEverGoingMissing)
{
    ASSERT_EQ(s_movie_error, "");
    const std::filesystem::path input = *s_folder / "webcam.mov";
    ScratchFolder bundle;
    const std::filesystem::path output = bundle / "webcam-cutout.mov";
    // The temporary stream closes at the end of this statement, so the old file is complete before
    // the watcher first looks for it.
    std::ofstream(output) << "the old cut-out";

    // Both variables are atomic because the watcher thread and the test use them at the same time.
    std::atomic<bool> running = true;
    std::atomic<int> missing = 0;
    std::thread watcher([&] {
        while (running)
            if (!std::filesystem::exists(output))
                ++missing;
    });
    // No progress callback: the run completes without one.
    const nlohmann::json reply = reply_of(pellix_camera_cutout(input.c_str(), output.c_str(), nullptr, nullptr));
    // Must come before join, since the watcher loops until it sees this change and join would
    // otherwise wait forever.
    running = false;
    watcher.join();
    EXPECT_EQ(reply, nlohmann::json::parse(R"({"frames":30})"));
    EXPECT_EQ(missing, 0);
    // The old file held plain text, so a readable ProRes stream shows that the new movie has taken
    // its place.
    EXPECT_EQ(pellix_testing::ffprobe(output)["streams"][0]["codec_name"], "prores");
    EXPECT_TRUE(leftovers(bundle.path()).empty());
}

// Each case fails for a different reason, and all must end alike: an exact message, no output file
// and no working file left in the folder.
TEST_F(CameraCutout, FailuresLeaveNothingBehind)
{
    ASSERT_EQ(s_movie_error, "");
    ScratchFolder inputs;
    const std::filesystem::path audio_only = inputs / "audio.mov";
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "pcm_s16le",
                  audio_only.string()}),
        "");
    // 16400 pixels wide is 16 more than the limit, while the height of 16 and the single frame
    // (0.2 s at 5 per second) keep the file small.
    const std::filesystem::path oversized = inputs / "oversized.mov";
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "color=s=16400x16:d=0.2:r=5", "-c:v", "rawvideo",
                  "-pix_fmt", "rgb24", oversized.string()}),
        "");
    const std::filesystem::path person = *s_folder / "webcam.mov";

    struct Case {
        const char* what;
        std::filesystem::path input;
        bool model_missing;
        std::string error;
    };
    // The audio-only movie gets a message of its own, without the prefix the other failures share.
    // The last case uses the good movie, so the missing model is the one thing that can go wrong.
    const std::vector<Case> cases{
        {"an audio-only movie", audio_only, false, "This recording has no camera video."},
        {"a missing input", inputs / "none.mov", false,
            "Background removal failed: could not open the movie: No such file or directory"},
        {"a folder", inputs.path(), false, "Background removal failed: not a regular file"},
        {"a size past 16384", oversized, false,
            "Background removal failed: the camera video has no usable size or frame rate"},
        {"no person model", person, true, "Background removal failed: the person model is not installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder bundle;
        const std::filesystem::path output = bundle / "webcam-cutout.mov";
        // Left empty for the cases that need the model. When set, it is destroyed at the end of
        // this turn of the loop, so the changed variable does not reach the next case.
        std::optional<pellix_testing::ScopedEnvironment> model;
        if (c.model_missing)
            model.emplace("PELLIX_PERSON_MODEL", (bundle / "missing.tflite").string());
        const nlohmann::json reply
            = reply_of(pellix_camera_cutout(c.input.c_str(), output.c_str(), nullptr, nullptr));
        EXPECT_EQ(reply, nlohmann::json({{"error", c.error}}));
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_TRUE(leftovers(bundle.path()).empty());
    }
    // A null input is refused with a message of its own, even though the output path is usable.
    EXPECT_EQ(reply_of(pellix_camera_cutout(nullptr, "/tmp/x.mov", nullptr, nullptr)),
        nlohmann::json({{"error", "invalid path"}}));
}

} // namespace
