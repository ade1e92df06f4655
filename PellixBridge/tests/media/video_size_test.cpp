// pellix_video_size through its C function, on movies made by the ffmpeg command line.

#include <string>

#include <gtest/gtest.h>

#include "movie_reply.hpp"
#include "rotated_movie.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_bridge::media {
namespace {

using pellix_testing::run_ffmpeg;
using pellix_testing::ScratchFolder;

// The reply is either a width and a height or a single error text, and both kinds are compared as
// whole JSON values, so an extra member would fail the case too.
TEST(VideoSize, GivesTheStoredSizeOfTheFirstVideoTrack)
{
    ScratchFolder folder;
    const auto full_hd = folder / "full-hd.mov";
    const auto rotated = folder / "phone.mov";
    const auto two_videos = folder / "two-videos.mkv";
    const auto audio_only = folder / "audio.mov";
    const auto cover = folder / "song.m4a";
    const auto picture = folder / "picture.png";
    // An empty string from run_ffmpeg means success here. Stopping at once keeps a movie that was
    // not made from showing up later as a wrong reply.
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=1920x1080:r=10:d=0.3", "-c:v", "mpeg4", full_hd.string()}), "");
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=640x360:r=10:d=0.3", "-c:v", "mpeg4", rotated.string()}), "");
    // The matrix is patched into the finished file, so this has to follow the ffmpeg run that
    // writes it.
    turn_first_track(rotated);
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=320x240:r=10:d=0.3", "-f", "lavfi", "-i",
                  "color=c=blue:s=160x90:r=10:d=0.3", "-map", "0", "-map", "1", "-c:v", "mpeg4", two_videos.string()}),
        "");
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "sine=d=0.5", "-c:a", "pcm_s16le", audio_only.string()}), "");
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1", picture.string()}), "");
    // Cover art is stored as a one-picture video stream, which is no video track.
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "sine=d=0.5", "-i", picture.string(), "-map", "0", "-map", "1", "-c:a",
                  "aac", "-c:v", "png", "-disposition:v:0", "attached_pic", cover.string()}),
        "");

    struct Case {
        std::string name;
        std::filesystem::path movie;
        nlohmann::json reply;
    };
    // The turned movie is shown as 360 x 640 but must be reported as 640 x 360. In the Matroska
    // file both streams are real video, so the order of the tracks decides and 160 x 90 must not
    // appear.
    const Case cases[] = {
        {"1920 x 1080", full_hd, {{"width", 1920}, {"height", 1080}}},
        {"rotated keeps its stored size", rotated, {{"width", 640}, {"height", 360}}},
        {"the first of two", two_videos, {{"width", 320}, {"height", 240}}},
        {"audio only", audio_only, error_of("This recording has no video.")},
        {"audio with cover art", cover, error_of("This recording has no video.")},
        {"a still picture", picture, error_of("not a movie file")},
        {"missing", folder / "missing.mov", error_of("could not open the movie: No such file or directory")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // module_reply takes over the returned text and frees it, so each call's result is passed
        // straight in and not kept.
        EXPECT_EQ(module_reply(pellix_video_size(c.movie.c_str())), c.reply);
    }
    // A null path stands outside the table because c_str() of a path never gives a null pointer.
    EXPECT_EQ(module_reply(pellix_video_size(nullptr)), error_of("invalid path"));
}

} // namespace
} // namespace pellix_bridge::media
