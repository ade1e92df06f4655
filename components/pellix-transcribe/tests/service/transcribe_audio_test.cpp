// One transcription with the fake module: the weighted progress, what is made of the replies,
// and that nothing is stored unless every track was recognised.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_bridge.hpp"
#include "pellix_transcribe/captions/caption_files.hpp"
#include "pellix_transcribe/transcript/transcript_file.hpp"
#include "service_fixture.hpp"

namespace pellix_transcribe::service::testing {
namespace {

using pellix_core::domain::transcript::CaptionTrack;
using pellix_core::domain::transcript::Speaker;
using pellix_core::domain::transcript::Transcript;
using pellix_core::domain::transcript::TranscriptSegment;
using pellix_core::domain::transcript::TranscriptWord;

// Events are compared as whole JSON strings, so the key order and the spacing here are part of
// what is checked.
constexpr const char* finished = R"({"type":"transcriptionFinished","id":"A"})";

// The value comes in as text, not as a double, so that a case fixes the exact digits that are
// published: "0.0" and "1.0" with their decimal, and "0.12" cut to two places.
std::string progress(const char* value)
{
    return std::string(R"({"type":"transcriptionProgress","id":"A","progress":)") + value + "}";
}

class Transcribing : public ServiceFixture {
protected:
    // The recording is added here but start() is left to each test, so that a test can fill the
    // fake's tracks, or leave earlier files in the bundle, before a worker is running.
    void SetUp() override
    {
        ServiceFixture::SetUp();
        m_id = add_recording("A");
    }

    // The events of one transcription of A, up to its outcome.
    std::vector<std::string> transcribe_until(const std::string& outcome)
    {
        // No translation targets are given, so the outcome is the last event of the job and
        // nothing from it can leak into the next call.
        const auto queued = service().transcribe(m_id, "en-US", {});
        // EXPECT is used because gtest's ASSERT macros return without a value and do not compile
        // in a function that returns one.
        EXPECT_TRUE(queued.has_value()) << queued.error().display();
        return events_until(outcome);
    }

    RecordingId m_id;
};

// Overall progress is the time covered so far divided by the time of all tracks, cut down to whole
// percents. With 30 s and 90 s, half of the first track is 15/120 = 0.125, published as 0.12, and
// half of the second is (30 + 45)/120 = 0.625, published as 0.62. The leading 0.0 in each case is
// published before a track has reported, which is why even a silent module gives one.
TEST_F(Transcribing, ProgressRunsOverAllTracksByTheirDurations)
{
    struct Case {
        const char* name;
        std::vector<FakeTrack> tracks;
        std::vector<std::string> expected;
    };
    // The replies hold no segments because this test looks at the events alone. The fractions are
    // what the fake module reports while it works on that one track, each from 0 to 1.
    const auto track = [](double duration, std::vector<double> fractions) {
        return FakeTrack{1, duration, R"({"locale":"en-US","segments":[]})", std::move(fractions)};
    };
    // In the third case 0.049 is still 4 percent and is dropped, 0.07 lies below the 0.08 already
    // published, and the second 1 repeats a percentage. In the second case the weights are 0.1 and
    // 0.9, so finishing the empty track gives 0.1.
    const Case cases[] = {
        // Each track's first report publishes, even a percentage the previous track reached.
        {"30 s and 90 s", {track(30, {0, 0.5, 1}), track(90, {0, 0.5, 1})},
            {progress("0.0"), progress("0.0"), progress("0.12"), progress("0.25"), progress("0.25"),
                progress("0.62"), progress("1.0"), finished}},
        // A track of no length weighs a tenth of a second.
        {"0 s and 0.9 s", {track(0, {1}), track(0.9, {1})}, {progress("0.0"), progress("0.1"), progress("1.0"), finished}},
        {"once per whole percent, never falling", {track(10, {0.041, 0.049, 0.08, 0.07, 0.5, 1, 1})},
            {progress("0.0"), progress("0.04"), progress("0.08"), progress("0.5"), progress("1.0"), finished}},
        {"a module that never reports", {track(10, {})}, {progress("0.0"), finished}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The worker already runs from the second case on and reads the same fake, so the
            // tracks are swapped under its mutex. The block ends before the wait below, since the
            // worker could not get on while this thread held the lock.
            const std::lock_guard lock(fake_bridge().mutex);
            fake_bridge().tracks = c.tracks;
        }
        // The same recording is transcribed again in each case, which works because the outcome of
        // the previous round has freed it. Comparing the whole list also catches a surplus report.
        EXPECT_EQ(transcribe_until(finished), c.expected);
    }
}

// Covers how seconds become whole milliseconds and how segments are ordered. Values are rounded,
// so 1.2344 gives 1234 and 1.2345 gives 1235. A negative start becomes 0, and 5000000 s, which is
// 5,000,000,000 ms, stops at the 32-bit maximum of 4,294,967,295, as does 1e300. A mono track is
// You; stereo and unknown channel counts are Others.
TEST_F(Transcribing, TracksAreMergedByTimeWithTheirSpeakers)
{
    // System audio (stereo), the microphone (mono), and a track whose format the movie did not give.
    fake_bridge().tracks = {
        FakeTrack{2, 10,
            R"({"locale":"en-US","segments":[)"
            R"({"start":3.0,"end":4.0,"text":"others late","words":[{"start":3.0,"end":3.5,"text":"others"},{"start":3.5,"end":4.0,"text":"late"}]},)"
            R"({"start":1.0,"end":2.0,"text":"same start longer"}]})",
            {}},
        FakeTrack{1, 10,
            R"({"locale":"en-US","segments":[)"
            R"({"start":-0.2,"end":1.2344,"text":"you first","words":[{"start":-0.2,"end":1.2345,"text":"you"}]},)"
            R"({"start":1.0,"end":1.5,"text":"same start shorter"},)"
            R"({"start":3.0,"end":4.0,"text":"you late"}]})",
            {}},
        // The module settled on another locale; the last track's is kept.
        FakeTrack{0, 10, R"({"locale":"en-GB","segments":[{"start":5000000.0,"end":1e300,"text":"far"}]})", {}},
    };
    start();
    const std::string bundle = bundle_of("A").string();
    ASSERT_EQ(transcribe_until(finished).back(), finished);

    // The files are read as soon as the finished event has arrived, so this also relies on the
    // service storing everything before it publishes that event.
    const auto written = transcript::read_transcript(bundle_of("A") / "transcript.json");
    ASSERT_TRUE(written.has_value()) << written.error().display();
    // The outer result tells whether reading worked and the inner optional whether there was a
    // transcript, so both are checked before the double dereference.
    ASSERT_TRUE(written->has_value());
    const Transcript& transcript = **written;
    EXPECT_EQ(transcript.locale, "en-GB");
    // The order is by start, then by end, then by track. That is why "same start shorter" from the
    // second track goes before "same start longer" from the first: both begin at 1000, but it ends
    // at 1500 and not at 2000.
    const std::vector<TranscriptSegment> expected{
        {Speaker::You, 0, 1234, "you first", {{0, 1235, "you"}}},
        {Speaker::You, 1000, 1500, "same start shorter", {}},
        {Speaker::Others, 1000, 2000, "same start longer", {}},
        // Equal times: the track listed first comes first.
        {Speaker::Others, 3000, 4000, "others late", {{3000, 3500, "others"}, {3500, 4000, "late"}}},
        {Speaker::You, 3000, 4000, "you late", {}},
        {Speaker::Others, 4'294'967'295, 4'294'967'295, "far", {}},
    };
    EXPECT_EQ(transcript.segments, expected);

    // The caption files are named after the locale the module reported, en-GB, and not after the
    // en-US that was asked for.
    const auto captions = captions::read_caption_track(bundle_of("A") / "captions" / "en-GB.json");
    ASSERT_TRUE(captions.has_value()) << captions.error().display();
    ASSERT_TRUE(captions->has_value());
    EXPECT_EQ((*captions)->language, "en-GB");
    EXPECT_FALSE((*captions)->is_translation);
    EXPECT_EQ((*captions)->cues.size(), 6u);
    for (const char* extension : {"srt", "vtt"})
        EXPECT_TRUE(std::filesystem::exists(bundle_of("A") / "captions" / (std::string("en-GB.") + extension)));

    // The word occurs in one segment of the new transcript and nowhere else, so a hit shows that
    // the library's search text was updated along with the files.
    const auto hits = m_library->search("shorter");
    ASSERT_TRUE(hits.has_value()) << hits.error().display();
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ(hits->front().recording.id, m_id);

    // The worker is still alive at this point, so its record of calls is read under the lock.
    const std::lock_guard lock(fake_bridge().mutex);
    ASSERT_EQ(fake_bridge().transcriptions.size(), 3u);
    for (std::uint32_t index = 0; index < 3; ++index) {
        // Tracks are asked for by their zero-based place in the listing, in that order. Each call
        // carries the requested locale, whatever an earlier track settled on.
        EXPECT_EQ(fake_bridge().transcriptions[index].track, index);
        EXPECT_EQ(fake_bridge().transcriptions[index].path, bundle + "/recording.mov");
        EXPECT_EQ(fake_bridge().transcriptions[index].locale, "en-US");
    }
}

TEST_F(Transcribing, RepliesWithoutSpeechGiveAnEmptyTranscript)
{
    fake_bridge().tracks = {FakeTrack{2, 3, R"({"locale":"en-US","segments":[]})", {}},
        FakeTrack{1, 3, R"({"locale":"en-US","segments":[]})", {}}};
    // Puts a word into the search text that the new transcript lacks, so that the search at the
    // end can tell replaced text from text left alone.
    ASSERT_TRUE(m_library->set_transcript(m_id, "words said before").has_value());
    // A translation made from the earlier transcript is left as it is.
    ASSERT_TRUE(
        captions::write_caption_files(bundle_of("A"), CaptionTrack{"es", true, {{0, 900, Speaker::You, "palabras"}}})
            .has_value());
    const std::string spanish = pellix_testing::file_content(bundle_of("A") / "captions" / "es.json");
    start();
    ASSERT_EQ(transcribe_until(finished).back(), finished);
    const auto written = transcript::read_transcript(bundle_of("A") / "transcript.json");
    // Silence must still produce a stored transcript: the optional has to hold a value, and that
    // value has no segments.
    ASSERT_TRUE(written.has_value() && written->has_value());
    EXPECT_TRUE((*written)->segments.empty());
    const auto captions = captions::read_caption_track(bundle_of("A") / "captions" / "en-US.json");
    ASSERT_TRUE(captions.has_value() && captions->has_value());
    EXPECT_TRUE((*captions)->cues.empty());
    EXPECT_EQ(pellix_testing::file_content(bundle_of("A") / "captions" / "es.json"), spanish);
    // The search text was replaced by the empty one.
    const auto hits = m_library->search("said");
    ASSERT_TRUE(hits.has_value());
    EXPECT_TRUE(hits->empty());
}

TEST_F(Transcribing, NothingIsStoredUnlessEveryTrackWasRecognised)
{
    struct Case {
        const char* name;
        std::vector<FakeTrack> tracks;
        // When unset, the fake lists the tracks above; when set, this text is the answer to the
        // listing itself, which lets a case fail before there is a track.
        std::optional<std::string> tracks_reply;
        // The message of the failure event, or its start.
        std::string message;
    };
    const std::string spoken = R"({"locale":"en-US","segments":[{"start":1.0,"end":2.0,"text":"new words"}]})";
    const auto failing_second = [&](std::optional<std::string> reply) {
        // The first track succeeds with words of its own before the second one fails, so a service
        // that stored results track by track would leave "new words" behind and be caught.
        return std::vector<FakeTrack>{FakeTrack{2, 5, spoken, {0.5, 1}}, FakeTrack{1, 5, std::move(reply), {0.5}}};
    };
    const Case cases[] = {
        {"the second track fails", failing_second(R"({"error":"Could not read the audio track."})"), {},
            "platform error: Could not read the audio track."},
        {"no reply for the second track", failing_second(std::nullopt), {}, "platform error: bridge returned nothing"},
        {"the second reply does not decode", failing_second(R"({"locale":"en-US"})"), {},
            "serialization error: missing field `segments`"},
        {"the reported locale is not a language tag",
            {FakeTrack{1, 5, R"({"locale":"../../x","segments":[{"start":1.0,"end":2.0,"text":"new words"}]})", {}}}, {},
            "invalid input: invalid language"},
        {"no audio", {}, {}, "invalid input: this recording has no audio"},
        {"the tracks cannot be listed", {}, R"({"error":"could not open the movie: No such file or directory"})",
            "platform error: could not open the movie: No such file or directory"},
    };

    // What an earlier transcription left.
    const Transcript earlier{"en-US", pellix_core::time::UtcTime::from_unix(1'700'000'000, 0),
        {{Speaker::You, 0, 900, "old words", {{0, 900, "old"}}}}};
    ASSERT_TRUE(transcript::write_transcript(bundle_of("A"), earlier).has_value());
    ASSERT_TRUE(captions::write_caption_files(bundle_of("A"), CaptionTrack{"en-US", false, {{0, 900, Speaker::You, "old words"}}})
                    .has_value());
    ASSERT_TRUE(m_library->set_transcript(m_id, earlier.plain_text()).has_value());
    // Taken after the earlier transcript and captions are in place, so each case is compared with
    // a bundle that has content to lose. A stray extra file would break the equality too.
    const auto before = files_of(bundle_of("A"));
    start();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const std::lock_guard lock(fake_bridge().mutex);
            fake_bridge().tracks = c.tracks;
            fake_bridge().tracks_reply = c.tracks_reply;
        }
        // A target is passed on purpose: the check on status requests after the loop is only
        // meaningful if there was a translation to hold back.
        const auto queued = service().transcribe(m_id, "en-US", {"es"});
        ASSERT_TRUE(queued.has_value());
        // The text stops inside the message, without a closing quote, so it can match as a prefix
        // when the error goes on with further detail.
        const std::string failed = R"({"type":"transcriptionFailed","id":"A","message":")" + c.message;
        const std::vector<std::string> events = events_until(failed, Match::Start);
        // Progress already published stays published; no translation is attempted.
        EXPECT_TRUE(events.back().starts_with(failed)) << events.back();
        EXPECT_EQ(files_of(bundle_of("A")), before);
        // The old word is still found, so the library's search text survived the failure as well
        // as the files.
        const auto hits = m_library->search("old");
        ASSERT_TRUE(hits.has_value());
        EXPECT_EQ(hits->size(), 1u);
    }
    // Nothing else was published after the last failure.
    EXPECT_EQ(finish(), std::vector<std::string>{});
    EXPECT_TRUE(fake_bridge().status_requests.empty());
}

} // namespace
} // namespace pellix_transcribe::service::testing
