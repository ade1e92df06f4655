// Translating a recording's captions with the fake module: the batches, the no-op for the
// transcript's own language, and the failures that leave every file as it was.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_bridge.hpp"
#include "pellix_transcribe/captions/caption_cues.hpp"
#include "pellix_transcribe/captions/caption_files.hpp"
#include "pellix_transcribe/transcript/transcript_file.hpp"
#include "service_fixture.hpp"

namespace pellix_transcribe::service::testing {
namespace {

using pellix_core::domain::transcript::CaptionCue;
using pellix_core::domain::transcript::CaptionTrack;
using pellix_core::domain::transcript::Speaker;
using pellix_core::domain::transcript::Transcript;
using pellix_core::domain::transcript::TranscriptSegment;

namespace job = transcription_job;

// `count` segments without words, one cue each: "cue 0", "cue 1", … ten seconds apart, speakers
// taking turns.
Transcript transcript_of(std::string locale, std::size_t count)
{
    // The creation time is a fixed value, so transcripts built with the same arguments are equal.
    Transcript transcript{std::move(locale), pellix_core::time::UtcTime::from_unix(1'700'000'000, 0), {}};
    for (std::size_t index = 0; index < count; ++index) {
        // Index 3 gives 30,000 to 32,000 ms, the text "cue 3" and the speaker Others. The product
        // is computed as size_t and then narrowed to 32 bits, which is far from overflowing at the
        // 450 segments used here.
        const auto start = static_cast<std::uint32_t>(index * 10'000);
        transcript.segments.push_back(TranscriptSegment{
            index % 2 == 0 ? Speaker::You : Speaker::Others, start, start + 2'000, "cue " + std::to_string(index), {}});
    }
    return transcript;
}

std::string translated(const std::string& language)
{
    return R"({"type":"translationFinished","id":"A","language":")" + language + "\"}";
}

// The message goes into the JSON without escaping, so it must not contain a quote or a backslash.
std::string translation_failed(const std::string& language, const std::string& message)
{
    return R"({"type":"translationFailed","id":"A","language":")" + language + R"(","message":")" + message + "\"}";
}

class Translating : public ServiceFixture {
protected:
    // The worker is started here, before the test body, so what a test writes or sets must be in
    // place before it queues the job that needs it.
    void SetUp() override
    {
        ServiceFixture::SetUp();
        m_id = add_recording("A");
        start();
    }

    // A failed ASSERT returns from this helper alone; the calling test carries on, with the
    // failure recorded.
    void write(const Transcript& transcript)
    {
        const auto written = transcript::write_transcript(bundle_of("A"), transcript);
        ASSERT_TRUE(written.has_value()) << written.error().display();
    }

    // Only queues the job. How the translation went is known from its event, so a test has to wait
    // for that before it looks at files.
    void translate(const std::string& language)
    {
        const auto queued = service().submit(job::Translate{m_id, language});
        ASSERT_TRUE(queued.has_value()) << queued.error().display();
    }

    // A missing or unreadable track is recorded as a failure and replaced by an empty one, so the
    // optional is not dereferenced without a value.
    CaptionTrack track_of(const std::string& language)
    {
        const auto read = captions::read_caption_track(bundle_of("A") / "captions" / (language + ".json"));
        EXPECT_TRUE(read.has_value() && read->has_value()) << language;
        return read.has_value() && read->has_value() ? **read : CaptionTrack{};
    }

    RecordingId m_id;
};

// 450 cues make two full batches and a rest of 50, so both a full and a partial last batch are
// covered.
TEST_F(Translating, CueTextsGoInBatchesOf200AndKeepTheirPlaces)
{
    const Transcript transcript = transcript_of("en-US", 450);
    write(transcript);
    translate("es");
    // A translation publishes its outcome and no progress, hence a single event for three batches.
    EXPECT_EQ(events_until(translated("es")), std::vector<std::string>{translated("es")});

    const std::lock_guard lock(fake_bridge().mutex);
    // Whether the pair is available is asked once for the job, not once per batch, and from the
    // transcript's full locale.
    EXPECT_EQ(fake_bridge().status_requests, std::vector<std::string>{"en-US>es"});
    std::vector<std::size_t> sizes;
    for (const auto& batch : fake_bridge().batches)
        sizes.push_back(batch.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{200, 200, 50}));

    const CaptionTrack track = track_of("es");
    EXPECT_EQ(track.language, "es");
    EXPECT_TRUE(track.is_translation);
    // The expected cues come from the same builder the captions use, so the test checks what
    // translating does to them and not how cues are cut.
    const std::vector<CaptionCue> source = captions::build_caption_cues(transcript.segments);
    ASSERT_EQ(track.cues.size(), source.size());
    for (std::size_t index = 0; index < source.size(); ++index) {
        SCOPED_TRACE(index);
        // The fake marks each text with its target language. Together with the number in the text
        // this shows a slip between batches: index 200 is the first text of the second batch and
        // must come back as "es:cue 200" with its own times and speaker.
        const CaptionCue expected{source[index].start_ms, source[index].end_ms, source[index].speaker,
            "es:cue " + std::to_string(index)};
        ASSERT_EQ(track.cues[index], expected);
    }
    for (const char* extension : {"srt", "vtt"})
        EXPECT_TRUE(std::filesystem::exists(bundle_of("A") / "captions" / (std::string("es.") + extension)));
}

// Two locales are the same language when the part before the first "-" or "_" is equal, so en_GB
// matches en and pt-BR matches pt_PT. The comparison is exact, so "EN" is treated as a language of
// its own.
TEST_F(Translating, TheTranscriptsOwnLanguageIsNothingToDo)
{
    struct Case {
        const char* transcript_locale;
        const char* language;
        // True when the job really translates, which means one event and a file; false when it
        // ends silently.
        bool goes_on;
    };
    const Case cases[] = {
        {"en-US", "en", false},
        {"en_GB", "en", false},
        {"en-US", "en-GB", false},
        {"en", "en-US", false},
        // Letter case counts.
        {"en-US", "EN", true},
        {"en-US", "es", true},
        {"pt-BR", "pt_PT", false},
    };
    // A marker whose outcome is known ends each case's events.
    fake_bridge().status_replies["xx"] = R"({"error":"marker"})";
    const std::string marker = translation_failed("xx", "platform error: marker");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript_locale) + " into " + c.language);
        write(transcript_of(c.transcript_locale, 1));
        translate(c.language);
        translate("xx");
        const std::vector<std::string> events = events_until(marker);
        EXPECT_EQ(events.size(), c.goes_on ? 2u : 1u) << ::testing::PrintToString(events);
        // The captions folder is not emptied between cases, so a language expected to be skipped
        // must not be one that an earlier case has written.
        EXPECT_EQ(std::filesystem::exists(bundle_of("A") / "captions" / (std::string(c.language) + ".json")), c.goes_on);
    }
}

// Walks through the steps at which a translation can fail: finding the transcript, asking for the
// status, translating a batch and naming the files. Each must end in one failure event and leave
// the disk unchanged.
TEST_F(Translating, AFailureWritesNothing)
{
    struct Case {
        const char* name;
        std::optional<Transcript> transcript;
        std::string language;
        std::optional<std::string> status_reply;
        // The zero-based number of a batch and the reply it gets instead of a translation. With
        // 250 cues, number 1 is the second batch, which holds the last 50 texts, so the case fails
        // after 200 were already translated.
        std::optional<std::pair<std::size_t, std::string>> batch_reply;
        std::string message;
    };
    const Case cases[] = {
        {"never transcribed", std::nullopt, "fr", {}, {}, "invalid input: transcribe the recording first"},
        {"language data not installed", transcript_of("en-US", 3), "fr", R"({"status":"supported"})", {},
            "invalid input: Download fr first: install its Apertium language pair with your package manager."},
        {"no such pair", transcript_of("en-US", 3), "fr", R"({"status":"unsupported"})", {},
            "invalid input: Translating en-US to fr isn't supported on this computer."},
        {"status error", transcript_of("en-US", 3), "fr", R"({"error":"apertium is broken"})", {},
            "platform error: apertium is broken"},
        {"no status", transcript_of("en-US", 3), "fr", std::nullopt, {}, "platform error: bridge returned nothing"},
        {"the second batch fails", transcript_of("en-US", 250), "fr", R"({"status":"installed"})",
            std::pair<std::size_t, std::string>{1, R"({"error":"apertium stopped"})"}, "platform error: apertium stopped"},
        {"a batch with a text missing", transcript_of("en-US", 3), "fr", R"({"status":"installed"})",
            std::pair<std::size_t, std::string>{0, R"({"texts":["un","deux"]})"},
            "platform error: translation returned a different number of lines"},
        {"a language that names another folder", transcript_of("en-US", 3), "../../fr", R"({"status":"installed"})", {},
            "invalid input: invalid language"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the previous case's transcript, so that a case without one really has none.
        // Removing a file that does not exist is not an error, which covers the first round.
        std::filesystem::remove(bundle_of("A") / "transcript.json");
        if (c.transcript)
            write(*c.transcript);
        {
            const std::lock_guard lock(fake_bridge().mutex);
            fake_bridge().status_replies[c.language] = c.status_reply;
            fake_bridge().batches.clear();
            fake_bridge().batch_reply = c.batch_reply;
        }
        // The whole Recordings folder is compared, not just the bundle: from the captions folder,
        // "../../fr" would lead out of the bundle and to a file beside it.
        const auto before = files_of(m_folder / "Recordings");
        translate(c.language);
        EXPECT_EQ(events_until(translation_failed(c.language, c.message)).size(), 1u);
        EXPECT_EQ(files_of(m_folder / "Recordings"), before);
    }
}

TEST_F(Translating, AnUnknownRecordingIsNotFound)
{
    const RecordingId unknown = RecordingId::generate().value();
    // Queueing does not look the recording up, so an unknown id is accepted here and fails when
    // the job runs.
    ASSERT_TRUE(service().submit(job::Translate{unknown, "fr"}).has_value());
    EXPECT_EQ(events_until(R"({"type":"translationFailed","id":")" + unknown.to_string() +
                  R"(","language":"fr","message":"not found: recording )" + unknown.to_string() + "\"}")
                  .size(),
        1u);
}

TEST_F(Translating, AgainReplacesThatLanguageOnly)
{
    write(transcript_of("en-US", 2));
    // The text "own" differs from the transcript's "cue 0", so rebuilding these captions from the
    // transcript would change the files and be noticed below.
    ASSERT_TRUE(captions::write_caption_files(bundle_of("A"), CaptionTrack{"en-US", false, {{0, 900, Speaker::You, "own"}}})
                    .has_value());
    const auto own = files_of(bundle_of("A") / "captions");
    translate("es");
    events_until(translated("es"));
    EXPECT_EQ(track_of("es").cues.front().text, "es:cue 0");

    // A transcript without speech gives a translated track without cues, without asking to translate.
    write(transcript_of("en-US", 0));
    // The first translation left its batch in the record, so it is cleared for the later check
    // that no batch was sent.
    fake_bridge().batches.clear();
    translate("es");
    events_until(translated("es"));
    EXPECT_TRUE(track_of("es").cues.empty());
    EXPECT_TRUE(track_of("es").is_translation);
    EXPECT_TRUE(fake_bridge().batches.empty());
    for (const char* extension : {"json", "srt", "vtt"}) {
        const std::string name = std::string("en-US.") + extension;
        // Compares the files of the transcript's own language by name, since the Spanish ones have
        // rightly been added. A missing file makes at() throw, which fails the test as well.
        EXPECT_EQ(files_of(bundle_of("A") / "captions").at(name), own.at(name)) << name;
    }
}

} // namespace
} // namespace pellix_transcribe::service::testing
