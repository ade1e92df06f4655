/*
 * Runs probe_media on real files and compares the whole result: nothing for an input that is no
 * local movie, otherwise the length in milliseconds and whether there is video. Each test builds
 * its inputs in a ScratchFolder of its own, mostly with the ffmpeg tool, so that tool has to be
 * installed. The movies cover sound alone, video alone and a stream whose container states no
 * length.
 */
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pellix_encoder/media/probe.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_encoder::media {
namespace {

// Makes a file with the ffmpeg tool from a generated source.
void make_with_ffmpeg(const std::vector<std::string>& arguments, const std::filesystem::path& output)
{
    std::vector<std::string> command{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(output.string());
    const auto result = pellix_testing::run_program(command);
    // A fatal assertion leaves only this helper: the calling test is marked as failed but runs on,
    // so its later checks may fail too.
    ASSERT_EQ(result.exit_code, 0) << result.errors;
}

TEST(ProbeMedia, RefusesWhatIsNotALocalMovie)
{
    pellix_testing::ScratchFolder folder;
    pellix_testing::write_content(folder / "notes.mov", "not a movie at all");
    make_with_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1"}, folder / "still.jpg");
    // Forcing the image2 format puts a plain picture behind the .mov suffix, so the name alone
    // must not decide.
    make_with_ffmpeg(
        {"-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1", "-f", "image2"}, folder / "still.mov");
    ASSERT_EQ(::mkfifo((folder / "pipe.mov").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder.mov");

    struct Case {
        std::string_view name;
        std::filesystem::path path;
    };
    // The last entry puts an ffmpeg protocol prefix before a file that exists: taken as a plain
    // path it names nothing, and it must not be opened as a protocol.
    const Case cases[] = {
        {"missing file", folder / "missing.mov"},
        {"empty path", ""},
        {"text", folder / "notes.mov"},
        {"still picture", folder / "still.jpg"},
        {"still picture named as a movie", folder / "still.mov"},
        // would block a reader forever
        {"named pipe", folder / "pipe.mov"},
        {"folder", folder / "folder.mov"},
        {"protocol in the name", "concat:" + (folder / "still.jpg").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(probe_media(c.path), std::nullopt);
    }
}

TEST(ProbeMedia, MeasuresAudioOnlyMovieTruncatingMilliseconds)
{
    pellix_testing::ScratchFolder folder;
    const auto path = folder / "audio.mov";
    // 19,996 samples at 10 kHz: exactly 1.9996 s.
    make_with_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=10000", "-af", "atrim=end_sample=19996",
                         "-c:a", "pcm_s16le"},
        path);

    // 19,996 / 10,000 s is 1999.6 ms; rounding would give 2000, so 1999 proves that the fraction
    // is cut off.
    EXPECT_EQ(probe_media(path), (MediaInfo{.duration_ms = 1999, .has_video = false}));
}

TEST(ProbeMedia, MeasuresVideoMovie)
{
    pellix_testing::ScratchFolder folder;
    const auto path = folder / "clip.mp4";
    make_with_ffmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1.2", "-c:v", "libx264", "-preset", "ultrafast"},
        path);

    EXPECT_EQ(probe_media(path), (MediaInfo{.duration_ms = 1200, .has_video = true}));
}

// Written to a pipe, as a process that was cut off leaves it: the container states no duration.
TEST(ProbeMedia, MeasuresMovieWithoutStatedDurationFromItsPackets)
{
    pellix_testing::ScratchFolder folder;
    // A pipe cannot seek, so the muxer cannot go back to its header and fill in the length once it
    // is known.
    const auto streamed = pellix_testing::run_program(
        {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1.6", "-c:v",
            "libx264", "-preset", "ultrafast", "-f", "matroska", "pipe:1"});
    ASSERT_EQ(streamed.exit_code, 0) << streamed.errors;
    const auto path = folder / "streamed.mkv";
    pellix_testing::write_content(path, streamed.output);

    // 1.6 s at 25 frames a second is 40 frames of 40 ms. The last one starts at 1560 ms, so its
    // own duration has to be added to reach 1600.
    EXPECT_EQ(probe_media(path), (MediaInfo{.duration_ms = 1600, .has_video = true}));
}

} // namespace
} // namespace pellix_encoder::media
