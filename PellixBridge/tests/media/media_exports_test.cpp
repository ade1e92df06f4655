// pellix_audio_tracks and pellix_mic_levels through their C functions, on movies made by the
// ffmpeg command line.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "PellixBridge.h"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace {

using pellix_testing::ScratchFolder;

// Takes over the text: it is copied and freed before parsing, so a parse error can't leak it. A
// null reply is recorded as a failure and comes back as JSON null.
nlohmann::json reply_of(char* text)
{
    EXPECT_NE(text, nullptr);
    if (text == nullptr)
        return nullptr;
    const std::string copy(text);
    pellix_string_free(text);
    return nlohmann::json::parse(copy);
}

TEST(AudioTracksExport, ListsChannelsAndDurationsInTrackOrder)
{
    ScratchFolder folder;
    ASSERT_EQ(pellix_testing::make_system_and_microphone_movie(folder / "two.mov"), "");
    // A movie with video and no audio track at all, for the empty list below.
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=32x32:r=10:d=1", "-c:v", "mpeg4",
                  (folder / "silent.mov").string()}),
        "");

    const nlohmann::json two = reply_of(pellix_audio_tracks((folder / "two.mov").c_str()));
    // Fatal because the lines below index both tracks, which must exist.
    ASSERT_EQ(two["tracks"].size(), 2u) << two;
    EXPECT_EQ(two["tracks"][0]["channels"], 2);
    EXPECT_NEAR(two["tracks"][0]["duration"].get<double>(), 3.05, 0.01);
    EXPECT_EQ(two["tracks"][1]["channels"], 1);
    EXPECT_NEAR(two["tracks"][1]["duration"].get<double>(), 3.05, 0.01);

    // Having no audio is a valid answer with an empty list, not an error.
    EXPECT_EQ(reply_of(pellix_audio_tracks((folder / "silent.mov").c_str())), nlohmann::json::parse(R"({"tracks":[]})"));
}

TEST(MicLevelsExport, MeasuresTheFirstMonoTrackInFullWindows)
{
    ScratchFolder folder;
    // The mono track is the second in this movie, after a stereo one, so measuring simply the
    // first track would pick the wrong sound.
    ASSERT_EQ(pellix_testing::make_system_and_microphone_movie(folder / "two.mov"), "");
    const nlohmann::json reply = reply_of(pellix_mic_levels((folder / "two.mov").c_str()));
    const std::vector<double> levels = reply.at("levels").get<std::vector<double>>();
    // 3.05 s at 16 kHz is 30.5 windows: the half window is left out.
    ASSERT_EQ(levels.size(), 30u) << reply;
    // Ten windows of 1,600 samples at 16 kHz are the first second, in which the microphone track
    // is silent and stays at the meter's floor. The other twenty hold the tone.
    for (std::size_t index = 0; index < 10; ++index)
        EXPECT_EQ(levels[index], -120.0) << index;
    // A sine of amplitude 0.5 has an RMS of 0.354: -9.03 dB.
    for (std::size_t index = 10; index < levels.size(); ++index)
        EXPECT_NEAR(levels[index], -9.0, 0.1) << index;
}

TEST(MicLevelsExport, AMovieWithoutAMonoTrackHasNoLevels)
{
    ScratchFolder folder;
    // Only stereo sound here: it must not be mixed down to stand in for a microphone track.
    ASSERT_EQ(pellix_testing::make_system_audio_movie(folder / "stereo.mov"), "");
    EXPECT_EQ(reply_of(pellix_mic_levels((folder / "stereo.mov").c_str())), nlohmann::json::parse(R"({"levels":[]})"));
}

TEST(MediaExports, AnswerABadPathWithAnErrorAtOnce)
{
    ScratchFolder folder;
    const auto fifo = folder / "fifo.mov";
    // With no writer, a blocking open of the FIFO would wait forever, so its type has to be found
    // out first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    pellix_testing::write_content(folder / "notes.mov", "not a movie");
    // Kept as named strings because the table stores bare pointers; a temporary's text would be
    // gone before the loop reads it.
    const std::string notes = (folder / "notes.mov").string();
    const std::string missing = (folder / "missing.mov").string();
    const std::string concat = "concat:" + missing + "|" + missing;

    struct Case {
        std::string name;
        // A plain pointer rather than a std::string, so that a row can hold NULL.
        const char* path;
        std::string error;
    };
    const Case cases[] = {
        {"NULL", nullptr, "invalid path"},
        {"missing", missing.c_str(), "could not open the movie: No such file or directory"},
        {"folder", folder.path().c_str(), "not a regular file"},
        {"FIFO", fifo.c_str(), "not a regular file"},
        {"text named .mov", notes.c_str(), "not a movie file"},
        {"concat protocol", concat.c_str(), "could not open the movie: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::json error = nlohmann::json{{"error", c.error}};
        // Both functions must give the same error for the same path, so one expected object serves
        // for both.
        EXPECT_EQ(reply_of(pellix_audio_tracks(c.path)), error);
        EXPECT_EQ(reply_of(pellix_mic_levels(c.path)), error);
    }
}

} // namespace
