// A recording transcribed and translated end to end by the real media module: espeak-ng speech in
// a movie's system-audio and microphone tracks, PocketSphinx, and Apertium's English-Spanish pair.

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_transcribe/captions/caption_cues.hpp"
#include "pellix_transcribe/captions/caption_files.hpp"
#include "pellix_transcribe/transcript/transcript_file.hpp"
#include "service_fixture.hpp"

namespace pellix_transcribe::service::testing {
namespace {

using pellix_core::domain::transcript::CaptionTrack;
using pellix_core::domain::transcript::Speaker;
using pellix_testing::run_program;

// `text` said by espeak-ng into a 48 kHz file of `channels`, after `before` and followed by
// `after` seconds of silence. Gives the failure, empty on success.
std::string speak(const std::filesystem::path& folder, const std::string& name, const std::string& text,
    const std::string& channels, const std::string& before, const std::string& after)
{
    // The speech goes to a file of its own first, because sox then reads it to change rate and
    // channels and to add the silence.
    const std::string voice = (folder / (name + "-voice.wav")).string();
    const auto spoken = run_program({"espeak-ng", "-v", "en-us+m1", "-s", "150", "-w", voice, text});
    if (spoken.exit_code != 0)
        return "espeak-ng: " + spoken.errors;
    const auto placed = run_program(
        {"sox", voice, "-r", "48000", "-c", channels, (folder / (name + ".wav")).string(), "pad", before, after});
    return placed.exit_code == 0 ? std::string() : "sox: " + placed.errors;
}

CaptionTrack caption_track(const std::filesystem::path& file)
{
    // Checks without stopping the test, since ASSERT macros need a function that returns void. On
    // failure an empty track is returned, so nothing absent is dereferenced and the later
    // comparisons fail normally.
    const auto read = captions::read_caption_track(file);
    EXPECT_TRUE(read.has_value() && read->has_value()) << file;
    return read.has_value() && read->has_value() ? **read : CaptionTrack{};
}

class SpokenRecording : public ServiceFixture {};

// Builds a two-track movie from generated speech, has it transcribed and translated into Spanish
// in one request, then follows the result through each place it reaches: events, transcript,
// caption files and the library's search. It needs espeak-ng, sox, ffmpeg and the language data
// installed, and a missing tool fails the test at the step that uses it.
TEST_F(SpokenRecording, IsTranscribedByTrackAndTranslated)
{
    const RecordingId id = add_recording("A");
    const auto& folder = m_folder;
    // The other side speaks later on the system audio (stereo, track 0) than you on the microphone
    // (mono, track 1), so merging by time puts track 1 first.
    ASSERT_EQ(speak(folder, "system", "good morning everyone", "2", "4", "1"), "");
    ASSERT_EQ(speak(folder, "microphone", "hello world", "1", "1", "4"), "");
    // The order of the -map options fixes the track numbers: the first input becomes audio track
    // 0, the second track 1. The speaker checks below depend on it.
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-i", (folder / "system.wav").string(), "-i",
                  (folder / "microphone.wav").string(), "-map", "0:a", "-map", "1:a", "-c:a", "aac",
                  m_fixture.file("recording.mov").string()}),
        "");

    // The linked module replaces the default fake one, so the replies come from real recognition
    // and translation.
    start(pellix_macos_bridge::ffi::BridgeApi::linked());
    ASSERT_TRUE(service().transcribe(id, "en-US", {"es"}).has_value());
    // Returns after the worker has ended, so the files read below are no longer being written.
    const std::vector<std::string> events = finish();

    // The checks below count back three places from the end, and with fewer events the unsigned
    // subtraction would wrap around.
    ASSERT_GE(events.size(), 3u);
    // Adding 2 to the index avoids subtracting from the size. With six events, indexes 0 to 3 must
    // be progress, 4 the finished transcription and 5 the finished translation.
    for (std::size_t index = 0; index + 2 < events.size(); ++index)
        EXPECT_TRUE(events[index].starts_with(R"({"type":"transcriptionProgress","id":"A","progress":)")) << events[index];
    EXPECT_EQ(events.front(), R"({"type":"transcriptionProgress","id":"A","progress":0.0})");
    EXPECT_EQ(events[events.size() - 3], R"({"type":"transcriptionProgress","id":"A","progress":1.0})");
    EXPECT_EQ(events[events.size() - 2], R"({"type":"transcriptionFinished","id":"A"})");
    EXPECT_EQ(events.back(), R"({"type":"translationFinished","id":"A","language":"es"})");

    const auto transcript = transcript::read_transcript(bundle_of("A") / "transcript.json");
    ASSERT_TRUE(transcript.has_value() && transcript->has_value());
    const auto& segments = (*transcript)->segments;
    EXPECT_EQ((*transcript)->locale, "en-US");
    // Must stop the test on a mismatch, as both segments are indexed next.
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].speaker, Speaker::You);
    EXPECT_EQ(segments[0].text, "hello world");
    // The silence before the speech sets the expected start: 1 s of padding allows 800 to 1200 ms,
    // and the 4 s on the other track allow 3800 to 4200 ms.
    EXPECT_NEAR(segments[0].start_ms, 1'000, 200);
    EXPECT_EQ(segments[1].speaker, Speaker::Others);
    EXPECT_EQ(segments[1].text, "good morning everyone");
    EXPECT_NEAR(segments[1].start_ms, 4'000, 200);

    const std::filesystem::path captions_folder = bundle_of("A") / "captions";
    for (const char* language : {"en-US", "es"}) {
        for (const char* extension : {".json", ".srt", ".vtt"}) {
            const auto file = captions_folder / (std::string(language) + extension);
            // file_size throws for a missing file, so absence is counted as size 0 and reported as
            // an ordinary failure with the path.
            EXPECT_GT(std::filesystem::exists(file) ? std::filesystem::file_size(file) : 0, 0u) << file;
        }
    }
    const CaptionTrack own = caption_track(captions_folder / "en-US.json");
    EXPECT_FALSE(own.is_translation);
    // The stored track must equal the cues built anew from the transcript's segments, which ties
    // the two files together.
    EXPECT_EQ(own.cues, captions::build_caption_cues(segments));
    const CaptionTrack spanish = caption_track(captions_folder / "es.json");
    EXPECT_EQ(spanish.language, "es");
    EXPECT_TRUE(spanish.is_translation);
    // Translation keeps the cues one to one: times and speakers stay and only the text differs.
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(spanish.cues.size(), own.cues.size());
    for (std::size_t index = 0; index < own.cues.size(); ++index) {
        EXPECT_EQ(spanish.cues[index].start_ms, own.cues[index].start_ms);
        EXPECT_EQ(spanish.cues[index].end_ms, own.cues[index].end_ms);
        EXPECT_EQ(spanish.cues[index].speaker, own.cues[index].speaker);
        EXPECT_NE(spanish.cues[index].text, own.cues[index].text);
    }
    std::string greeting = spanish.cues.front().text;
    // The parameter is unsigned char because tolower is undefined for negative values, which the
    // bytes of accented letters can be where char is signed. Lowering the case makes the check
    // independent of how the greeting is capitalised.
    std::ranges::transform(greeting, greeting.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(greeting.find("hola"), std::string::npos) << spanish.cues.front().text;

    // The recording's title is just "A", so a hit for this word has to come from the spoken text
    // having reached the library's search.
    const auto hits = m_library->search("hello");
    ASSERT_TRUE(hits.has_value()) << hits.error().display();
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ(hits->front().recording.id, id);
}

} // namespace
} // namespace pellix_transcribe::service::testing
