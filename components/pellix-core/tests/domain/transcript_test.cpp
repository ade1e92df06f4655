/*
 * Pins the JSON text, the error texts and the type descriptions of transcripts, caption tracks and
 * translation replies. One constant text and one builder function hold the same two-segment
 * transcript, so reading and writing are each checked against a fixed counterpart. The refusal
 * tests run tables of bad input through the readers and compare the message, after cutting off the
 * position where the text reader adds one. The last test registers the types in a collection and
 * compares names, docs and field order, so changing a record's declaration fails there as well as
 * in the JSON texts.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "description_checks.hpp"
#include "read_checks.hpp"
#include "pellix_core/domain/transcript.hpp"
#include "pellix_core/domain/transcript_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::domain::transcript {
namespace {

using describe::DataType;
using describe::Primitive;
using testing::ExpectedField;

// The microphone and system audio overlap from 1200 to 1500 ms; the second segment has no words.
constexpr std::string_view overlapping_call =
    R"({"locale":"en-US","createdAt":"2025-03-01T09:30:05.120Z","segments":[)"
    R"({"speaker":"you","startMs":0,"endMs":1500,"text":"Hi there","words":[)"
    R"({"startMs":0,"endMs":400,"text":"Hi"},{"startMs":450,"endMs":1500,"text":"there"}]},)"
    R"({"speaker":"others","startMs":1200,"endMs":4294967295,"text":"Hello","words":[]}]})";

// Builds in C++ the value that overlapping_call spells as text, so the two must change together.
// The end time 4294967295 is the largest u32. The parsed time is dereferenced without a check,
// which relies on the literal being valid RFC 3339.
Transcript overlapping_transcript()
{
    Transcript transcript;
    transcript.locale = "en-US";
    transcript.created_at = *time::UtcTime::parse_rfc3339("2025-03-01T09:30:05.120Z");
    transcript.segments = {
        {Speaker::You, 0, 1500, "Hi there", {{0, 400, "Hi"}, {450, 1500, "there"}}},
        {Speaker::Others, 1200, 4294967295u, "Hello", {}},
    };
    return transcript;
}

// Cuts off the position, so the tables need not carry line and column. A successful read becomes
// "(read)", which equals none of the expected errors: a wrongly accepted input then fails the
// comparison with a readable value, and error() is not called on a result that holds none.
std::string error_of(const json::JsonResult<Transcript>& read)
{
    return read ? std::string("(read)") : testing::message_before_position(read.error().message());
}

// Compares with a value built by hand instead of only reading and writing in a circle, because a
// reader and a writer that share one mistake would still agree with each other.
TEST(Transcript, OverlappingSpeakersReadAndWriteBackUnchanged)
{
    auto from_text = json::from_text<Transcript>(overlapping_call);
    ASSERT_TRUE(from_text) << from_text.error().message();
    EXPECT_EQ(*from_text, overlapping_transcript());
    // The second entry point must give the same value. Comparing the result directly with a
    // Transcript also fails when the read itself fails.
    EXPECT_EQ(json::from_value_text<Transcript>(overlapping_call), overlapping_transcript());
    // Equality with the input text fixes the key order, the camelCase names, the lack of blanks
    // and the three-digit fraction: .120 must not shrink to .12.
    EXPECT_EQ(json::to_text(overlapping_transcript()), overlapping_call);
}

TEST(Transcript, PrettyFormKeepsTheDeclarationOrderAndWritesEmptyWordsAsEmptyArray)
{
    Transcript transcript = overlapping_transcript();
    // Leaves only the segment whose word list is empty, so the expected text shows both array
    // forms: segments is broken over several lines, while the empty words stays on one line as [].
    transcript.segments.erase(transcript.segments.begin());
    EXPECT_EQ(json::to_text(transcript, json::Layout::Pretty),
        "{\n"
        "  \"locale\": \"en-US\",\n"
        "  \"createdAt\": \"2025-03-01T09:30:05.120Z\",\n"
        "  \"segments\": [\n"
        "    {\n"
        "      \"speaker\": \"others\",\n"
        "      \"startMs\": 1200,\n"
        "      \"endMs\": 4294967295,\n"
        "      \"text\": \"Hello\",\n"
        "      \"words\": []\n"
        "    }\n"
        "  ]\n"
        "}");
}

// A missing words key and an empty array read as the same value, but the writer puts the key out
// either way, so such a segment need not come back as the text it was read from. The array form
// goes by position: ["others",5,9,"ok"] has four of the five elements, and only the trailing words
// may be absent.
TEST(TranscriptSegment, WithoutWordsReadsAnEmptyListAndWritesItBack)
{
    struct Case {
        const char* name;
        std::string input;
    };
    const Case cases[] = {
        {"words missing", R"({"speaker":"others","startMs":5,"endMs":9,"text":"ok"})"},
        {"words empty", R"({"speaker":"others","startMs":5,"endMs":9,"text":"ok","words":[]})"},
        {"words missing in array form", R"(["others",5,9,"ok"])"},
        {"unknown key dropped", R"({"confidence":0.5,"speaker":"others","startMs":5,"endMs":9,"text":"ok"})"},
    };
    const TranscriptSegment expected{Speaker::Others, 5, 9, "ok", {}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto segment = json::from_text<TranscriptSegment>(c.input);
        // ASSERT ends the whole test at the first unreadable case, since the next lines
        // dereference the result. The trace above adds the case name to the failure.
        ASSERT_TRUE(segment) << segment.error().message();
        EXPECT_EQ(*segment, expected);
        EXPECT_EQ(json::to_text(*segment), R"({"speaker":"others","startMs":5,"endMs":9,"text":"ok","words":[]})");
    }
}

// The inputs are read as whole transcripts, so an error deep in a segment or word must reach the
// top with its text intact. The texts are compared in full, which makes the wording, the backticks
// and the listed names part of what callers can rely on.
TEST(Transcript, RefusesWhatIsNotATranscript)
{
    struct Case {
        const char* name;
        // Owned text, because with_segment returns temporaries that a string_view would outlive.
        std::string input;
        const char* error;
    };
    // Leaves the segments array open; with_segment adds one segment and closes array and object
    // with "]}". The locale and the time are valid, so the expected error can only come from the
    // segment.
    const std::string segment_head = R"({"locale":"en","createdAt":"2025-03-01T09:30:05Z","segments":[)";
    auto with_segment = [&](std::string_view segment) { return segment_head + std::string(segment) + "]}"; };
    // Some cases show which check comes first. The duplicate locale also lacks createdAt and
    // segments, yet the repeated key is reported, so duplicates are caught before missing keys are
    // looked for. 4294967296 is one above the largest u32. The short segment's error asks for 5
    // elements although four can be read, because the text counts the field that has a default.
    const Case cases[] = {
        // the speaker is one of two exact names
        {"capital speaker", with_segment(R"({"speaker":"Others","startMs":0,"endMs":1,"text":"a"})"),
            "unknown variant `Others`, expected `you` or `others`"},
        {"speaker from another record", with_segment(R"({"speaker":"me","startMs":0,"endMs":1,"text":"a"})"),
            "unknown variant `me`, expected `you` or `others`"},
        // required keys, the first missing one in declaration order
        {"empty object", "{}", "missing field `locale`"},
        {"no segments", R"({"locale":"en","createdAt":"2025-03-01T09:30:05Z"})", "missing field `segments`"},
        {"segment without speaker or text", with_segment(R"({"startMs":0,"endMs":1})"), "missing field `speaker`"},
        {"word without text",
            with_segment(R"({"speaker":"you","startMs":0,"endMs":1,"text":"a","words":[{"startMs":0,"endMs":1}]})"),
            "missing field `text`"},
        {"words null", with_segment(R"({"speaker":"you","startMs":0,"endMs":1,"text":"a","words":null})"),
            "invalid type: null, expected a sequence"},
        {"duplicate key", R"({"locale":"en","locale":"fr"})", "duplicate field `locale`"},
        // times are unsigned 32-bit integers
        {"negative time", with_segment(R"({"speaker":"you","startMs":-1,"endMs":1,"text":"a"})"),
            "invalid value: integer `-1`, expected u32"},
        {"time beyond 32 bits", with_segment(R"({"speaker":"you","startMs":0,"endMs":4294967296,"text":"a"})"),
            "invalid value: integer `4294967296`, expected u32"},
        {"time with a fraction", with_segment(R"({"speaker":"you","startMs":0.5,"endMs":1,"text":"a"})"),
            "invalid type: floating point `0.5`, expected u32"},
        // the record's own texts
        {"not an object", "5", "invalid type: integer `5`, expected struct Transcript"},
        {"short transcript", R"(["en","2025-03-01T09:30:05Z"])",
            "invalid length 2, expected struct Transcript with 3 elements"},
        {"short segment", with_segment(R"(["you",0,1])"),
            "invalid length 3, expected struct TranscriptSegment with 5 elements"},
        {"short word", with_segment(R"(["you",0,1,"a",[[0,1]]])"),
            "invalid length 2, expected struct TranscriptWord with 3 elements"},
        {"locale not text", R"({"locale":1,"createdAt":"2025-03-01T09:30:05Z","segments":[]})",
            "invalid type: integer `1`, expected a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(json::from_text<Transcript>(c.input)), c.error) << c.input;
    }
}

// The date parser's own message must come through the JSON reader. It tells apart a text that
// stops too early, one with characters that do not fit, and one that has the right shape but an
// impossible value such as month 13.
TEST(Transcript, ACreationTimeThatIsNotRfc3339FailsWithTheDateError)
{
    struct Case {
        const char* name;
        std::string_view created;
        const char* error;
    };
    const Case cases[] = {
        {"date alone", "2025-03-01", "premature end of input"},
        {"no offset", "2025-03-01T09:30:05", "premature end of input"},
        {"words", "yesterday", "input contains invalid characters"},
        {"month 13", "2025-13-01T09:30:05Z", "input is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the time varies between the cases; the locale and the empty segment list are valid
        // and cannot cause the failure.
        auto read = json::from_text<Transcript>(
            R"({"locale":"en","createdAt":")" + std::string(c.created) + R"(","segments":[]})");
        ASSERT_FALSE(read);
        // Wrapping the JSON error in a CoreError puts "serialization error: " in front, and the
        // position is cut from the end afterwards. Month 13 thus leaves "serialization error:
        // input is out of range".
        EXPECT_EQ(testing::message_before_position(CoreError(read.error()).display()),
            std::string("serialization error: ") + c.error);
    }
}

TEST(CaptionTrack, CuesKeepTheirKeyOrderAndATranslationSaysSo)
{
    CaptionTrack track{"es", true, {{0, 1200, Speaker::You, "Hola"}, {900, 2000, Speaker::Others, "¿Qué tal?"}}};
    constexpr std::string_view expected = R"({"language":"es","isTranslation":true,"cues":[)"
                                          R"({"startMs":0,"endMs":1200,"speaker":"you","text":"Hola"},)"
                                          R"({"startMs":900,"endMs":2000,"speaker":"others","text":"¿Qué tal?"}]})";
    EXPECT_EQ(json::to_text(track), expected);
    EXPECT_EQ(json::from_text<CaptionTrack>(expected), track);
    EXPECT_EQ(
        json::from_text<CaptionTrack>(R"(["es",true,[[0,1200,"you","Hola"],[900,2000,"others","¿Qué tal?"]]])"), track);

    // A false flag and an empty cue list are still written; neither key is dropped for holding a
    // default-like value.
    CaptionTrack spoken{"en-US", false, {}};
    EXPECT_EQ(json::to_text(spoken), R"({"language":"en-US","isTranslation":false,"cues":[]})");
}

TEST(CaptionTrack, RefusesMissingKeysAndShortArraysWithItsOwnTexts)
{
    struct Case {
        const char* name;
        std::string input;
        const char* error;
    };
    // Missing fields are named by their JSON key, isTranslation, and not by the C++ member
    // is_translation. As with the transcript, errors inside a cue come up without mention of the
    // track.
    const Case cases[] = {
        {"no cues", R"({"language":"es","isTranslation":true})", "missing field `cues`"},
        {"no translation flag", R"({"language":"es","cues":[]})", "missing field `isTranslation`"},
        {"flag as text", R"({"language":"es","isTranslation":"yes","cues":[]})",
            "invalid type: string \"yes\", expected a boolean"},
        {"cue without speaker", R"({"language":"es","isTranslation":true,"cues":[{"startMs":0,"endMs":1,"text":"a"}]})",
            "missing field `speaker`"},
        {"cue speaker capitalised",
            R"({"language":"es","isTranslation":true,"cues":[{"startMs":0,"endMs":1,"speaker":"You","text":"a"}]})",
            "unknown variant `You`, expected `you` or `others`"},
        {"short track", R"(["es",true])", "invalid length 2, expected struct CaptionTrack with 3 elements"},
        {"short cue", R"(["es",true,[[0,1,"you"]]])", "invalid length 3, expected struct CaptionCue with 4 elements"},
        {"not an object", R"("es")", "invalid type: string \"es\", expected struct CaptionTrack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This reader's message is compared whole, with nothing cut off, so this path must add no
        // line and column to the text.
        auto read = json::from_value_text<CaptionTrack>(c.input);
        ASSERT_FALSE(read) << c.input;
        EXPECT_EQ(read.error().message(), c.error);
    }
}

// One blank goes between neighbouring texts whatever they hold: "a", "" and "b" give two blanks in
// a row, while an empty list gives an empty text. Line breaks inside a text are left alone.
TEST(Transcript, PlainTextJoinsTheSegmentTextsInListOrderWithSingleBlanks)
{
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        std::string expected;
    };
    const Case cases[] = {
        {"no segments", {}, ""},
        {"one segment keeps its own line break", {"Hi\nthere"}, "Hi\nthere"},
        // list order, not time order: the overlapping segments stay as listed
        {"three segments", {"Hello", "über", "ok."}, "Hello über ok."},
        {"an empty text still takes its blank", {"a", "", "b"}, "a  b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transcript transcript;
        // Start times fall as the list grows, so sorting by time would give "ok. über Hello" and
        // fail. The braced list is evaluated from left to right, so the end uses the lowered
        // start: the first segment runs from 8000 to 8500 ms, the next from 7000 to 7500.
        std::uint32_t start = 9000;
        for (const std::string& text : c.texts)
            transcript.segments.push_back({Speaker::Others, start -= 1000, start + 500, text, {}});
        EXPECT_EQ(transcript.plain_text(), c.expected);
    }
}

// Blanks around the object and unknown keys are accepted. An error key counts only when its value
// is text, so {"error":5,"status":"installed"} still gives the status.
TEST(TranslationStatus, ReadsTheNativeModulesAnswer)
{
    struct Case {
        const char* name;
        std::string_view reply;
        TranslationStatus expected;
    };
    const Case cases[] = {
        {"installed", R"({"status":"installed"})", TranslationStatus::Installed},
        {"supported", R"({"status":"supported"})", TranslationStatus::Supported},
        {"unsupported", R"( {"status":"unsupported"} )", TranslationStatus::Unsupported},
        {"extra keys", R"({"source":"en","status":"supported","target":"es"})", TranslationStatus::Supported},
        {"error that is not text is no error", R"({"error":5,"status":"installed"})", TranslationStatus::Installed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto status = read_translation_status(c.reply);
        ASSERT_TRUE(status) << status.error().display();
        EXPECT_EQ(*status, c.expected);
    }
}

// The kind separates two failures: a text under error becomes a Platform error with that text,
// while a reply that cannot be understood becomes a Serialization error. The error text wins even
// when it follows a valid status, so a reader must not return as soon as it has seen the status.
TEST(TranslationStatus, AnErrorAnswerIsAPlatformErrorAndABadNameASerializationError)
{
    struct Case {
        const char* name;
        std::string_view reply;
        ErrorKind kind;
        const char* display;
    };
    // A null error is passed over because it is not text, so that reply fails for its missing
    // status. A null status, in contrast, counts as present but of the wrong type. With three
    // names the text says "expected one of", where the two speaker names are joined by "or".
    const Case cases[] = {
        {"error answer", R"({"error":"invalid request"})", ErrorKind::Platform, "platform error: invalid request"},
        {"error wins over a status", R"({"status":"installed","error":"could not encode result"})", ErrorKind::Platform,
            "platform error: could not encode result"},
        {"capitalised name", R"({"status":"Installed"})", ErrorKind::Serialization,
            "serialization error: unknown variant `Installed`, expected one of `installed`, `supported`, "
            "`unsupported`"},
        {"unknown name", R"({"status":"downloading"})", ErrorKind::Serialization,
            "serialization error: unknown variant `downloading`, expected one of `installed`, `supported`, "
            "`unsupported`"},
        {"no status", R"({})", ErrorKind::Serialization, "serialization error: missing field `status`"},
        {"error that is not text", R"({"error":null})", ErrorKind::Serialization,
            "serialization error: missing field `status`"},
        {"status twice", R"({"status":"installed","status":"supported"})", ErrorKind::Serialization,
            "serialization error: duplicate field `status`"},
        {"status null", R"({"status":null})", ErrorKind::Serialization,
            "serialization error: invalid type: null, expected enum TranslationStatus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto status = read_translation_status(c.reply);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().kind(), c.kind);
        EXPECT_EQ(status.error().display(), c.display);
    }
    // A valid status name without quotes and object is not JSON. Only the start of the message is
    // compared, which leaves the parser's details and position open.
    auto not_json = read_translation_status("installed");
    ASSERT_FALSE(not_json);
    EXPECT_EQ(not_json.error().kind(), ErrorKind::Serialization);
    EXPECT_TRUE(not_json.error().display().starts_with("serialization error: parse error"))
        << not_json.error().display();
}

constexpr std::string_view transcript_module = "pellix_core::domain::transcript";

// Gives paths such as "pellix_core::domain::transcript::Speaker", the form under which a type is
// both registered and referenced.
std::string transcript_path(std::string_view name)
{
    return std::string(transcript_module) + "::" + std::string(name);
}

TEST(TranscriptDescriptions, RegisterEachTypeOnceWithItsExactDocs)
{
    describe::TypeCollection types;
    // Describing a record returns a reference to it and registers the types its fields use.
    // Transcript is described again at the end and its segment list in between, so a codec that
    // registered on each call would leave duplicates in the paths below.
    EXPECT_EQ(json::Codec<Transcript>::describe(types), DataType::reference(transcript_path("Transcript")));
    json::Codec<CaptionTrack>::describe(types);
    json::Codec<std::vector<TranscriptSegment>>::describe(types);
    json::Codec<Transcript>::describe(types);
    // The order is that of the first visit, a record ahead of its fields' types: Transcript, then
    // TranscriptSegment, whose fields bring in Speaker before TranscriptWord. CaptionCue uses
    // Speaker too but adds no second entry.
    EXPECT_EQ(testing::registered_paths(types),
        (std::vector<std::string>{transcript_path("Transcript"), transcript_path("TranscriptSegment"),
            transcript_path("Speaker"), transcript_path("TranscriptWord"), transcript_path("CaptionTrack"),
            transcript_path("CaptionCue")}));

    const DataType u32 = DataType::primitive(Primitive::U32);
    const DataType text = DataType::primitive(Primitive::String);
    const DataType speaker = DataType::reference(transcript_path("Speaker"));
    // The blank at the start of each doc line is part of the stored text. Variants are described
    // by their C++ names, You and Others, not by the lower-case names used in JSON.
    testing::expect_enum(types, "Speaker", transcript_module,
        " Who is speaking, derived from the track: the mic is you, system audio is\n"
        " everyone else (call participants, or the computer in screen recordings).",
        {{"You"}, {"Others"}});
    testing::expect_record(types, "TranscriptWord", transcript_module,
        " Times are milliseconds from the start of the recording.",
        {{"start_ms", u32}, {"end_ms", u32}, {"text", text}});
    // Fields also keep their C++ names, start_ms and not startMs. The Default attribute on words
    // matches the reader's behaviour of taking a missing key as an empty list.
    testing::expect_record(types, "TranscriptSegment", transcript_module, "",
        {{"speaker", speaker}, {"start_ms", u32}, {"end_ms", u32}, {"text", text},
            {"words", DataType::list(DataType::reference(transcript_path("TranscriptWord"))), "",
                {{describe::Attribute::Name::Default, std::nullopt}}}});
    // The sorting by start time is pinned here as documentation only; plain_text goes by list
    // order whatever the times are.
    testing::expect_record(types, "Transcript", transcript_module, "",
        {{"locale", text, " BCP-47 locale the speech was recognised in, e.g. `en-US`."},
            {"created_at", DataType::primitive(Primitive::UtcTime)},
            {"segments", DataType::list(DataType::reference(transcript_path("TranscriptSegment"))),
                " Sorted by start time; segments from both speakers may overlap."}});
    testing::expect_record(types, "CaptionCue", transcript_module, "",
        {{"start_ms", u32}, {"end_ms", u32}, {"speaker", speaker}, {"text", text}});
    testing::expect_record(types, "CaptionTrack", transcript_module,
        " Captions for one language, original or translated.",
        {{"language", text}, {"is_translation", DataType::primitive(Primitive::Bool)},
            {"cues", DataType::list(DataType::reference(transcript_path("CaptionCue")))}});
}

} // namespace
} // namespace pellix_core::domain::transcript
