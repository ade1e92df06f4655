/*
 * Drives write_transcript and read_transcript through real files in scratch folders and judges
 * them by file bytes, error texts and folder listings. A write takes a folder and leaves
 * "transcript.json" in it, passing through "transcript.json.tmp". A read answers in two layers:
 * the outer one fails when the content is refused, the inner one is empty when there is no file,
 * which is why tests check `read && *read` before using `**read`. Tables of cases use a new folder
 * for each case, so no file of one case reaches the next.
 */
#include "pellix_transcribe/transcript/transcript_file.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "file_checks.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_transcribe::transcript {
namespace {

namespace fs = std::filesystem;
using pellix_core::ErrorKind;
using pellix_core::domain::transcript::Speaker;
using pellix_core::domain::transcript::Transcript;
using pellix_core::time::UtcTime;
using pellix_testing::file_content;
using pellix_testing::ScratchFolder;
using pellix_testing::write_content;
using testing::failure_of;
using testing::tree_of;

// The tests only read this file; writes go to scratch folders, so a failing run cannot alter the
// expected bytes.
const fs::path golden_transcript = fs::path(PELLIX_TRANSCRIBE_TEST_DATA) / "transcript.json";

// The transcript of the golden file: both speakers, every kind of escape, text beyond ASCII, a
// segment without words and a time with microseconds.
Transcript golden()
{
    Transcript transcript;
    transcript.locale = "en-US";
    // The second argument counts nanoseconds: 123'456'000 is .123456 s, so the whole time is
    // 2026-03-01T09:15:02.123456Z.
    transcript.created_at = UtcTime::from_unix(1772356502, 123'456'000);
    // 4294967295 is the largest value 32 bits hold; one more is refused in a later test. The
    // second segment starts at 1200, before the first ends at 1500, so overlapping segments have
    // to survive the round trip too.
    transcript.segments = {
        {Speaker::You, 0, 1500, "She said \"hi\"\nthen left\t\x1f", {{0, 400, "She"}, {450, 1500, "said"}}},
        {Speaker::Others, 1200, 4294967295u, "Grüße aus Zürich — ça va? a/b \\ c", {}},
    };
    return transcript;
}

// Both arguments are pasted in unescaped, so a caller can pass broken JSON on purpose. `segments`
// is what goes between the brackets: empty gives an empty list, several entries need their own
// commas.
std::string transcript_with(std::string_view created_at, std::string_view segments)
{
    return std::string(R"({"locale":"en-US","createdAt":")") + std::string(created_at) + R"(","segments":[)"
        + std::string(segments) + "]}";
}

TEST(TranscriptFile, WritesTheGoldenFileByteForByteAndReadsItBack)
{
    ScratchFolder bundle;
    ASSERT_EQ(failure_of(write_transcript(bundle.path(), golden())), "(succeeded)");
    EXPECT_EQ(file_content(bundle / "transcript.json"), file_content(golden_transcript));
    // The listing has to hold this one name, so a temporary file left behind by a successful write
    // fails here.
    EXPECT_EQ(tree_of(bundle.path()), std::set<std::string>{"transcript.json"});

    // Reads the golden file rather than the one just written, so a mistake shared by writer and
    // reader cannot cancel itself out.
    auto read = read_transcript(golden_transcript);
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(*read, golden());
}

TEST(TranscriptFile, WritesCreationTimesInUtcWithTheFewestExactFractionDigits)
{
    struct Case {
        const char* name;
        const char* read;
        const char* written;
    };
    // Fractions come out with 0, 3, 6 or 9 digits, the shortest of these that loses nothing: .5
    // becomes .500, .000 disappears. An offset is subtracted to reach UTC: 11:15:02.5+02:00 is
    // 09:15:02.500Z.
    const Case cases[] = {
        {"milliseconds", "2026-03-01T09:15:02.5Z", "2026-03-01T09:15:02.500Z"},
        {"microseconds", "2026-03-01T09:15:02.123456Z", "2026-03-01T09:15:02.123456Z"},
        {"nanoseconds", "2026-03-01T09:15:02.000000001Z", "2026-03-01T09:15:02.000000001Z"},
        {"whole second", "2026-03-01T09:15:02.000Z", "2026-03-01T09:15:02Z"},
        {"an offset becomes UTC", "2026-03-01T11:15:02.5+02:00", "2026-03-01T09:15:02.500Z"},
        {"across midnight", "2026-03-01T00:30:00-01:00", "2026-03-01T01:30:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder bundle;
        write_content(bundle / "transcript.json", transcript_with(c.read, ""));
        auto read = read_transcript(bundle / "transcript.json");
        ASSERT_TRUE(read && *read) << failure_of(read);
        ASSERT_EQ(failure_of(write_transcript(bundle.path(), **read)), "(succeeded)");
        // The write went over the file that was read, so the input's own spelling must be gone.
        // The text also fixes the layout: two-space indents, an empty list as [] and no newline at
        // the end.
        EXPECT_EQ(file_content(bundle / "transcript.json"),
            std::string("{\n  \"locale\": \"en-US\",\n  \"createdAt\": \"") + c.written + "\",\n  \"segments\": []\n}");
    }
}

TEST(TranscriptFile, ReadsAnyMemberOrderArraysAndMissingWordsAndDropsUnknownMembersOnRewrite)
{
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string words = R"([{"startMs":10,"endMs":20,"text":"ok"}])";
    // The array form carries no names, so position decides: locale, time, segments; in a segment
    // speaker, start, end, text, words; in a word start, end, text. Unknown members may hold
    // nested values, which have to be skipped whole.
    const Case cases[] = {
        {"objects", transcript_with("2026-03-01T09:15:02Z",
                        R"({"speaker":"others","startMs":10,"endMs":20,"text":"ok","words":)" + words + "}")},
        {"members in another order and white space",
            " \r\n\t{\"segments\" : [ {\"words\":" + words
                + R"(,"text":"ok","endMs":20,"startMs":10,"speaker":"others"} ], "createdAt":"2026-03-01T09:15:02Z", "locale":"en-US"})"
                + "\n "},
        {"unknown members at every level",
            R"({"locale":"en-US","version":{"a":[1,null]},"createdAt":"2026-03-01T09:15:02Z","segments":[)"
            R"({"confidence":0.93,"speaker":"others","startMs":10,"endMs":20,"text":"ok",)"
            R"("words":[{"startMs":10,"endMs":20,"text":"ok","confidence":0.5}]}]})"},
        {"arrays", R"(["en-US","2026-03-01T09:15:02Z",[["others",10,20,"ok",[[10,20,"ok"]]]]])"},
    };
    // One expected text serves all the cases: whatever the input's form or order, the rewrite has
    // the same member order and neither "version" nor "confidence".
    const std::string expected_text = "{\n"
                                      "  \"locale\": \"en-US\",\n"
                                      "  \"createdAt\": \"2026-03-01T09:15:02Z\",\n"
                                      "  \"segments\": [\n"
                                      "    {\n"
                                      "      \"speaker\": \"others\",\n"
                                      "      \"startMs\": 10,\n"
                                      "      \"endMs\": 20,\n"
                                      "      \"text\": \"ok\",\n"
                                      "      \"words\": [\n"
                                      "        {\n"
                                      "          \"startMs\": 10,\n"
                                      "          \"endMs\": 20,\n"
                                      "          \"text\": \"ok\"\n"
                                      "        }\n"
                                      "      ]\n"
                                      "    }\n"
                                      "  ]\n"
                                      "}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder bundle;
        write_content(bundle / "transcript.json", c.text);
        auto read = read_transcript(bundle / "transcript.json");
        ASSERT_TRUE(read && *read) << failure_of(read);
        ASSERT_EQ(failure_of(write_transcript(bundle.path(), **read)), "(succeeded)");
        EXPECT_EQ(file_content(bundle / "transcript.json"), expected_text);
    }

    ScratchFolder bundle;
    // An object without "words" and an array that stops after its fourth element, side by side in
    // one list: both forms may leave the words out, and they may be mixed.
    write_content(bundle / "transcript.json",
        transcript_with("2026-03-01T09:15:02Z", R"({"speaker":"you","startMs":1,"endMs":2,"text":"no words"},["you",3,4,"none"])"));
    auto without_words = read_transcript(bundle / "transcript.json");
    ASSERT_TRUE(without_words && *without_words) << failure_of(without_words);
    // Stops the test on a wrong count, since the lines below index both segments.
    ASSERT_EQ((*without_words)->segments.size(), 2u);
    EXPECT_TRUE((*without_words)->segments[0].words.empty());
    EXPECT_TRUE((*without_words)->segments[1].words.empty());
}

TEST(TranscriptFile, RefusesWhatIsNotATranscriptNamingTheKeyOrValue)
{
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    auto segment = [](std::string_view members) {
        return transcript_with("2026-03-01T09:15:02Z", "{" + std::string(members) + "}");
    };
    // The texts leave out the position that ends a message, which the next test covers; those that
    // stop after the colon leave the detail open. 4294967296 is one more than 32 bits hold. The
    // last case shows that a skipped member must still be valid JSON: the comma in [1,] refuses
    // the file.
    const Case cases[] = {
        {"empty file", "", "serialization error: "},
        {"capital speaker", segment(R"("speaker":"You","startMs":0,"endMs":1,"text":"a")"),
            "serialization error: unknown variant `You`, expected `you` or `others`"},
        {"no speaker", segment(R"("startMs":0,"endMs":1,"text":"a")"), "serialization error: missing field `speaker`"},
        {"time beyond 32 bits", segment(R"("speaker":"you","startMs":4294967296,"endMs":1,"text":"a")"),
            "serialization error: invalid value: integer `4294967296`, expected u32"},
        {"negative time", segment(R"("speaker":"you","startMs":0,"endMs":-1,"text":"a")"),
            "serialization error: invalid value: integer `-1`, expected u32"},
        {"repeated key", segment(R"("speaker":"you","startMs":0,"startMs":0,"endMs":1,"text":"a")"),
            "serialization error: duplicate field `startMs`"},
        {"text after the value", transcript_with("2026-03-01T09:15:02Z", "") + " x", "serialization error: "},
        {"a time that is not RFC 3339", transcript_with("2026-03-01 09:15", ""), "serialization error: "},
        {"a bad unknown member", R"({"locale":"en-US","extra":[1,],"createdAt":"2026-03-01T09:15:02Z","segments":[]})",
            "serialization error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder bundle;
        write_content(bundle / "transcript.json", c.text);
        testing::expect_serialization_error(read_transcript(bundle / "transcript.json"), c.error);
    }
}

// The position is where reading stopped: a missing member at its object's closing brace, a bad
// value at its last byte, a repeated key at its closing quote.
TEST(TranscriptFile, ErrorsSayWhereInTheFileTheyArose)
{
    struct Case {
        const char* name;
        std::string segment_lines;
        const char* error;
    };
    const Case cases[] = {
        {"no speaker", "      \"startMs\": 0,\n      \"endMs\": 1,\n      \"text\": \"a\"\n",
            "missing field `speaker` at line 9 column 5"},
        {"capital speaker", "      \"speaker\": \"You\",\n      \"startMs\": 0,\n      \"endMs\": 1,\n      \"text\": \"a\"\n",
            "unknown variant `You`, expected `you` or `others` at line 6 column 22"},
        {"time beyond 32 bits",
            "      \"speaker\": \"you\",\n      \"startMs\": 4294967296,\n      \"endMs\": 1,\n      \"text\": \"a\"\n",
            "invalid value: integer `4294967296`, expected u32 at line 7 column 27"},
        {"negative time", "      \"speaker\": \"you\",\n      \"startMs\": 0,\n      \"endMs\": -1,\n      \"text\": \"a\"\n",
            "invalid value: integer `-1`, expected u32 at line 8 column 17"},
        {"repeated key", "      \"text\": \"a\",\n      \"speaker\": \"you\",\n      \"text\": \"b\"\n",
            "duplicate field `text` at line 8 column 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder bundle;
        write_content(bundle / "transcript.json",
            "{\n  \"locale\": \"en-US\",\n  \"createdAt\": \"2026-03-01T09:15:02Z\",\n  \"segments\": [\n    {\n"
                + c.segment_lines + "    }\n  ]\n}");
        EXPECT_EQ(failure_of(read_transcript(bundle / "transcript.json")), std::string("serialization error: ") + c.error);
    }
}

TEST(TranscriptFile, AMissingFileIsNoTranscript)
{
    ScratchFolder bundle;
    auto read = read_transcript(bundle / "transcript.json");
    // A missing file counts as success with nothing inside, so callers can tell it from a file
    // that is damaged.
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_FALSE(*read);
}

TEST(TranscriptFile, ALocaleThatIsNoLanguageTagWritesNothing)
{
    for (const char* locale : {"../x", "a/b", "", "en US", "x\n"}) {
        SCOPED_TRACE(locale);
        ScratchFolder bundle;
        // All but the locale comes from a transcript that is known to be writable, so the locale
        // alone can cause the refusal.
        Transcript transcript = golden();
        transcript.locale = locale;
        EXPECT_EQ(failure_of(write_transcript(bundle.path(), transcript)), "invalid input: invalid language");
        // An empty folder rules out a leftover temporary file as well as a finished one.
        EXPECT_TRUE(tree_of(bundle.path()).empty());
    }
}

TEST(TranscriptFile, AFailedWriteKeepsThePreviousFileAndALeftoverTemporaryFileIsReplaced)
{
    ScratchFolder bundle;
    ASSERT_EQ(failure_of(write_transcript(bundle.path(), golden())), "(succeeded)");
    const std::string previous = file_content(bundle / "transcript.json");
    Transcript next = golden();
    // One segment fewer makes the new content differ from the old, so the comparisons below can
    // tell which of the two is on disk.
    next.segments.pop_back();

    // A folder where the temporary file goes: it cannot be created.
    fs::create_directory(bundle / "transcript.json.tmp");
    auto failed = write_transcript(bundle.path(), next);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), ErrorKind::Io);
    EXPECT_EQ(file_content(bundle / "transcript.json"), previous);

    // A partial temporary file from a write that was cut short.
    fs::remove(bundle / "transcript.json.tmp");
    write_content(bundle / "transcript.json.tmp", "{\"locale\": \"en");
    ASSERT_EQ(failure_of(write_transcript(bundle.path(), next)), "(succeeded)");
    EXPECT_EQ(tree_of(bundle.path()), std::set<std::string>{"transcript.json"});
    auto read = read_transcript(bundle / "transcript.json");
    ASSERT_TRUE(read && *read) << failure_of(read);
    // Equality with `next` shows that nothing of the partial text got into the result.
    EXPECT_EQ(**read, next);
}

TEST(TranscriptFile, TextThatIsNotUtf8IsASerializationErrorWithNothingWritten)
{
    ScratchFolder bundle;
    Transcript transcript = golden();
    // The byte 0xFF occurs nowhere in valid UTF-8. It sits in a word inside a segment, the most
    // deeply nested text, so the check has to reach further than the segment's own text.
    transcript.segments[0].words[1].text = "sa\xffid";
    auto written = write_transcript(bundle.path(), transcript);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), ErrorKind::Serialization);
    EXPECT_TRUE(tree_of(bundle.path()).empty());
}

} // namespace
} // namespace pellix_transcribe::transcript
