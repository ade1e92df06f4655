/*
 * Checks the recording identifier and the recording's metadata record: how they are made, written,
 * read back and refused. A demo record and its exact compact text are the shared base, and the
 * helpers change or drop one member of that text to build a faulty input. Successful reads are
 * compared as whole records, failures by their message. The last test embeds the same record in a
 * search hit, so its text there has to match the record written alone.
 */
#include <set>

#include <gtest/gtest.h>

#include "read_checks.hpp"
#include "pellix_core/domain/recording.hpp"
#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/domain/transcript_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::domain {
namespace {

using recording::BundlePath;
using recording::RecordingId;
using recording::RecordingKind;
using recording::RecordingMeta;

// Already in the written form, lower case with hyphens, so it can be compared with output
// directly.
constexpr std::string_view id_text = "3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c";

RecordingMeta demo_meta()
{
    RecordingMeta meta;
    meta.id = *RecordingId::parse(id_text);
    meta.title = "Demo";
    meta.kind = RecordingKind::Screen;
    meta.created_at = *time::UtcTime::parse_rfc3339("2025-03-01T09:30:05.5Z");
    meta.duration_ms = 1500;
    meta.bundle_path = BundlePath("/x");
    return meta;
}

// The demo time has one fraction digit, .5, and is written as .500.
constexpr std::string_view demo_compact =
    R"({"id":"3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c","title":"Demo","kind":"screen",)"
    R"("createdAt":"2025-03-01T09:30:05.500Z","durationMs":1500,"bundlePath":"/x"})";

TEST(RecordingId, NewIdentifiersAreVersionFourInTheFixedTextLayout)
{
    std::set<std::string> seen;
    // Many rounds, since the version and variant digits could be right by chance in a single
    // random identifier. Collecting the texts also shows that no two rounds gave the same one.
    for (int round = 0; round < 200; ++round) {
        auto id = RecordingId::generate();
        ASSERT_TRUE(id) << id.error().display();
        std::string text = id->to_string();
        ASSERT_EQ(text.size(), 36u);
        for (std::size_t at : {8u, 13u, 18u, 23u})
            EXPECT_EQ(text[at], '-') << text;
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef-"), std::string::npos) << text;
        // Index 14 is the first digit of the third group and holds the version. Index 19 starts
        // the fourth group; its top two bits are fixed to 10, which leaves 8, 9, a or b.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string_view("89ab").find(text[19]), std::string_view::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(RecordingId, IsWrittenAsItsTextAlone)
{
    // The input has upper case digits and no hyphens, yet it is written in the standard layout, so
    // the original spelling is not kept.
    RecordingId id = *RecordingId::parse("3F2C1A9E4B7D4E219C3A1D2E3F4A5B6C");
    EXPECT_EQ(json::to_text(id), "\"" + std::string(id_text) + "\"");
    EXPECT_EQ(json::from_text<RecordingId>("\"" + std::string(id_text) + "\""), id);
}

TEST(RecordingMeta, SerializeWritesTheSixKeysInDeclarationOrder)
{
    EXPECT_EQ(demo_meta().serialize(), demo_compact);
}

TEST(RecordingMeta, ToValueOrdersTheKeysByByte)
{
    auto tree = demo_meta().to_value();
    ASSERT_TRUE(tree);
    // The tree has its keys sorted, unlike serialize, which keeps declaration order. Code that
    // compares the two as text would see a difference.
    EXPECT_EQ(json::to_text(*tree),
        R"({"bundlePath":"/x","createdAt":"2025-03-01T09:30:05.500Z","durationMs":1500,)"
        R"("id":"3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c","kind":"screen","title":"Demo"})");
}

TEST(RecordingMeta, RoundTripKeepsTheSubSecondPartOfTheCreationTime)
{
    // The fraction is written in groups of three digits: none, 3, 6 or 9. The inputs already have
    // those lengths, which is why each can be found unchanged in the output; .120 shows that the
    // trailing zero stays.
    for (std::string_view created : {"2025-03-01T09:30:05Z", "2025-03-01T09:30:05.120Z", "2025-03-01T09:30:05.123456Z",
             "2025-03-01T09:30:05.123456789Z"}) {
        SCOPED_TRACE(created);
        RecordingMeta meta = demo_meta();
        meta.kind = RecordingKind::Call;
        meta.created_at = *time::UtcTime::parse_rfc3339(created);
        auto text = meta.serialize();
        ASSERT_TRUE(text);
        EXPECT_NE(text->find(created), std::string::npos) << *text;
        EXPECT_EQ(RecordingMeta::deserialize(*text), meta);
    }
}

TEST(RecordingMeta, ReadsTheArrayFormAsTheObjectForm)
{
    // 11:30 at +02:00 is the demo's 09:30 in UTC. The offset is not kept, so the record equals the
    // demo and is written with Z.
    auto from_array = RecordingMeta::deserialize(
        R"(["3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c","Demo","screen","2025-03-01T11:30:05.5+02:00",1500,"/x"])");
    ASSERT_TRUE(from_array) << from_array.error().display();
    EXPECT_EQ(*from_array, demo_meta());
    EXPECT_EQ(from_array->serialize(), demo_compact);
}

struct ReadCase {
    const char* name;
    std::string input;
    const char* error; // the display text, or a prefix of it when it ends in "…"
};

// Replaces the value of a member that is present. A key that is not in the demo text changes
// nothing, so a misspelt key would leave a valid record and the refusal test would fail.
std::string meta_with(std::string_view key, std::string_view value)
{
    auto tree = json::parse(demo_compact);
    for (auto& [name, member] : *tree->as_object()) {
        if (name == key)
            member = *json::parse(value);
    }
    return *json::to_text(*tree);
}

std::string meta_without(std::string_view key)
{
    auto tree = json::parse(demo_compact);
    std::erase_if(*tree->as_object(), [&](const auto& member) { return member.first == key; });
    return *json::to_text(*tree);
}

TEST(RecordingMeta, RefusesWhatIsNotARecord)
{
    // The duplicate title is reported although the id is missing as well, so repeats are found
    // while reading and missing keys only at the end. 15e2 is the whole number 1500, but an
    // exponent makes it floating point, and it is refused like 1500.0.
    const ReadCase cases[] = {
        // every key is required, the first missing one in declaration order is named
        {"no id", meta_without("id"), "serialization error: missing field `id`"},
        {"no bundle path", meta_without("bundlePath"), "serialization error: missing field `bundlePath`"},
        {"empty object", "{}", "serialization error: missing field `id`"},
        {"duplicate title", R"({"title":"a","title":"b"})", "serialization error: duplicate field `title`"},
        {"snake case key is unknown", meta_without("durationMs").insert(1, R"("duration_ms":5,)"),
            "serialization error: missing field `durationMs`"},
        // the record's own texts
        {"not an object", R"("Demo")",
            "serialization error: invalid type: string \"Demo\", expected struct RecordingMeta"},
        {"five values", R"(["3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c","Demo","screen","2025-03-01T09:30:05Z",1])",
            "serialization error: invalid length 5, expected struct RecordingMeta with 6 elements"},
        // the kind
        {"kind Screen", meta_with("kind", R"("Screen")"),
            "serialization error: unknown variant `Screen`, expected `screen` or `call`"},
        {"kind video", meta_with("kind", R"("video")"),
            "serialization error: unknown variant `video`, expected `screen` or `call`"},
        // the identifier
        {"id not a string", meta_with("id", "5"),
            "serialization error: invalid type: integer `5`, expected a formatted UUID string"},
        {"id refused", meta_with("id", R"("3f2c1a9e")"), "serialization error: UUID parsing failed: …"},
        // the time
        {"time without offset", meta_with("createdAt", R"("2025-03-01T09:30:05")"),
            "serialization error: premature end of input"},
        {"time not a string", meta_with("createdAt", "0"),
            "serialization error: invalid type: integer `0`, expected an RFC 3339 date and time string"},
        // the duration is a u32 written as an integer
        {"negative duration", meta_with("durationMs", "-5"),
            "serialization error: invalid value: integer `-5`, expected u32"},
        {"duration too large", meta_with("durationMs", "4294967296"),
            "serialization error: invalid value: integer `4294967296`, expected u32"},
        {"duration with a fraction", meta_with("durationMs", "1500.0"),
            "serialization error: invalid type: floating point `1500.0`, expected u32"},
        {"duration with an exponent", meta_with("durationMs", "15e2"),
            "serialization error: invalid type: floating point `1500.0`, expected u32"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto meta = RecordingMeta::deserialize(c.input);
        ASSERT_FALSE(meta) << c.input;
        std::string_view expected = c.error;
        // The ellipsis takes three bytes in UTF-8, so removing three leaves just the prefix. Such
        // cases pin the start of the message and leave its detail open; the rest must match fully
        // once the position is cut off.
        if (expected.ends_with("…"))
            EXPECT_TRUE(meta.error().display().starts_with(expected.substr(0, expected.size() - 3)))
                << meta.error().display();
        else
            EXPECT_EQ(testing::message_before_position(meta.error().display()), expected);
    }
}

TEST(RecordingMeta, TheLargestDurationReads)
{
    // 4294967295 is the top of the u32 range; one more is refused in the table above.
    auto meta = RecordingMeta::deserialize(meta_with("durationMs", "4294967295"));
    ASSERT_TRUE(meta) << meta.error().display();
    EXPECT_EQ(meta->duration_ms, 4294967295u);
}

TEST(RecordingMeta, ABundlePathThatIsNotUtf8FailsBothWriters)
{
    RecordingMeta meta = demo_meta();
    // The bytes ff and fe do not occur in valid UTF-8. The path type holds them, but JSON text
    // cannot, so writing has to fail instead of changing the path.
    meta.bundle_path = BundlePath("/videos/\xff\xfe.pellix");
    ASSERT_FALSE(meta.serialize());
    EXPECT_EQ(meta.serialize().error().display(), "serialization error: text is not valid UTF-8");
    EXPECT_EQ(meta.to_value().error().kind(), ErrorKind::Serialization);
}

TEST(SearchHit, AHitWithoutASnippetIsWrittenWithNull)
{
    // A missing snippet keeps its key with null.
    transcript::SearchHit hit{demo_meta(), std::nullopt};
    EXPECT_EQ(json::to_text(hit), R"({"recording":)" + std::string(demo_compact) + R"(,"snippet":null})");
    hit.snippet = "the \x01sync\x02 meeting";
    EXPECT_EQ(json::to_text(hit),
        R"({"recording":)" + std::string(demo_compact) + R"(,"snippet":"the \u0001sync\u0002 meeting"})");
}

} // namespace
} // namespace pellix_core::domain
