// The media utilities and the microphone levels through the client and the real module it is
// linked with, on movies made by the ffmpeg command line.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_macos_bridge/analysis.hpp"
#include "pellix_macos_bridge/media.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

using pellix_testing::run_ffmpeg;
using pellix_testing::ScratchFolder;

// A movie with one 32-bit float audio track from the lavfi `source` (exact samples, no codec).
std::string make_audio(const std::filesystem::path& movie, const std::string& source)
{
    return run_ffmpeg({"-f", "lavfi", "-i", source, "-c:a", "pcm_f32le", movie.string()});
}

TEST(LinkedMicLevels, MeasuresExactLevelsFromTheFirstWindowOn)
{
    ScratchFolder folder;
    const std::string sine = "aevalsrc=0.3*sin(2*PI*440*t):s=16000:d=0.5";
    struct Case {
        std::string name;
        std::string source;
        std::vector<float> levels;
    };
    const Case cases[] = {
        {"digital silence", "anullsrc=r=16000:cl=mono,atrim=end_sample=8000", {-120, -120, -120, -120, -120}},
        {"full scale is 0.0, never -0.0", "aevalsrc=1:s=16000:d=0.5", {0, 0, 0, 0, 0}},
        // Resampled from 48 kHz: the resampler's start must not pull the first window down.
        {"half scale at 48 kHz", "aevalsrc=0.5:s=48000:d=0.5", {-6, -6, -6, -6, -6}},
        {"1599 samples", "aevalsrc=0.5:s=16000,atrim=end_sample=1599", {}},
        {"3200 samples", "aevalsrc=0.5:s=16000,atrim=end_sample=3200", {-6, -6}},
        {"stereo only", "aevalsrc=0.5|0.5:s=48000:d=0.5", {}},
    };
    const BridgeApi api = BridgeApi::linked();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto movie = folder / "levels.mov";
        ASSERT_EQ(make_audio(movie, c.source), "");
        const auto levels = mic_levels(api, movie);
        ASSERT_TRUE(levels.has_value()) << levels.error().display();
        EXPECT_EQ(*levels, c.levels);
        for (const float level : *levels)
            EXPECT_FALSE(std::signbit(level) && level == 0.0F);
    }

    // Windows split differently over packets (Matroska keeps each packet's size) measure the same.
    ASSERT_EQ(make_audio(folder / "small-packets.mkv", sine + ",asetnsamples=n=1000"), "");
    ASSERT_EQ(make_audio(folder / "window-packets.mkv", sine + ",asetnsamples=n=1600"), "");
    const auto split = mic_levels(api, folder / "small-packets.mkv");
    const auto whole = mic_levels(api, folder / "window-packets.mkv");
    ASSERT_TRUE(split.has_value() && whole.has_value());
    EXPECT_EQ(split->size(), 5u);
    EXPECT_EQ(*split, *whole);

    pellix_testing::write_content(folder / "notes.mov", "not a movie");
    EXPECT_EQ(mic_levels(api, folder / "notes.mov").error(), pellix_core::CoreError::platform("not a movie file"));
}

TEST(LinkedMediaUtilities, SizeImportAndPictureThroughTheClient)
{
    ScratchFolder folder;
    const BridgeApi api = BridgeApi::linked();
    const auto movie = folder / "clip.mp4";
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=1920x1080:r=10:d=1", "-c:v", "mpeg4", movie.string()}), "");
    EXPECT_EQ(video_size(api, movie), (VideoSize{1920, 1080}));
    ASSERT_EQ(make_audio(folder / "audio.mov", "aevalsrc=0.5:s=16000:d=0.5"), "");
    EXPECT_EQ(video_size(api, folder / "audio.mov").error(), pellix_core::CoreError::platform("This recording has no video."));

    EXPECT_EQ(import_movie(api, movie, folder / "recording.mov"), 1000u);
    EXPECT_EQ(video_size(api, folder / "recording.mov"), (VideoSize{1920, 1080}));
    EXPECT_EQ(import_movie(api, folder / "audio.mov", folder / "again.mov").error(),
        pellix_core::CoreError::platform("Pellix can't read video from that file. Try an MP4 or MOV."));

    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=400x300", "-frames:v", "1", (folder / "p.png").string()}), "");
    EXPECT_TRUE(convert_image(api, folder / "p.png", folder / "p.jpg", 200).has_value());
    EXPECT_EQ(convert_image(api, folder / "p.png", folder / "q.jpg", 0).error(),
        pellix_core::CoreError::invalid_input("Pellix can't read that picture. Try a JPEG, PNG or HEIC."));
    // No GTK main loop runs in this program.
    EXPECT_EQ(copy_file(api, movie).error(), pellix_core::CoreError::platform("could not copy to the clipboard"));
}

} // namespace
} // namespace pellix_macos_bridge::ffi
