/*
 * Checks what the codecs of two domain records put into a TypeCollection. Each test starts with an
 * empty collection, lets describe() fill it or drives reserve() and fill() by hand, then looks
 * entries up by full path. Describing a record also registers the named types its fields refer to,
 * so the tests compare entry counts and order as well as content. The last test turns a filled
 * collection into JSON text and parses it again.
 */
#include <gtest/gtest.h>

#include "pellix_core/describe/describe_json.hpp"
#include "pellix_core/describe/type_collection.hpp"
#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/domain/transcript_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::describe {
namespace {

using domain::recording::RecordingMeta;
using domain::transcript::SearchHit;

// Attribute lists are compared whole and in order, so a type that renames its keys in one
// direction, or lists the two the other way round, does not match.
const std::vector<Attribute> camel_case = {
    {Attribute::Name::RenameAllSerialize, "camelCase"},
    {Attribute::Name::RenameAllDeserialize, "camelCase"},
};

TEST(TypeCollection, DescribesRecordingMetaAndTheTypesItRefersTo)
{
    TypeCollection types;
    DataType reference = json::Codec<RecordingMeta>::describe(types);
    EXPECT_EQ(reference, DataType::reference("pellix_core::domain::recording::RecordingMeta"));
    // The record itself plus RecordingId and RecordingKind. The string, time, integer and path
    // fields are primitives and add no entry.
    ASSERT_EQ(types.size(), 3u);

    const NamedType* meta = types.find("pellix_core::domain::recording::RecordingMeta");
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->name, "RecordingMeta");
    EXPECT_EQ(meta->module_path, "pellix_core::domain::recording");
    EXPECT_EQ(meta->docs, " A recording as indexed in the library.");
    EXPECT_EQ(meta->attributes, camel_case);
    const auto& fields = std::get<StructShape>(meta->shape).fields;
    // Guards the loop below, which indexes the six rows of `expected` by field position.
    ASSERT_EQ(fields.size(), 6u);
    const std::pair<const char*, DataType> expected[] = {
        {"id", DataType::reference("pellix_core::domain::recording::RecordingId")},
        {"title", DataType::primitive(Primitive::String)},
        {"kind", DataType::reference("pellix_core::domain::recording::RecordingKind")},
        {"created_at", DataType::primitive(Primitive::UtcTime)},
        {"duration_ms", DataType::primitive(Primitive::U32)},
        {"bundle_path", DataType::primitive(Primitive::Path)},
    };
    for (std::size_t at = 0; at < fields.size(); ++at) {
        SCOPED_TRACE(expected[at].first);
        EXPECT_EQ(fields[at].name, expected[at].first);
        EXPECT_EQ(fields[at].type, expected[at].second);
        EXPECT_TRUE(fields[at].attributes.empty()) << "no nullable and no default markers";
    }
    // The leading space belongs to the stored text, so docs must not be trimmed on the way in.
    EXPECT_EQ(fields[5].docs, " Absolute path of the `.pellix` bundle directory.");

    const NamedType* id = types.find("pellix_core::domain::recording::RecordingId");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->docs, "");
    // std::get throws if the shape holds another alternative, so a change of kind fails the test
    // here instead of comparing wrong data.
    EXPECT_EQ(std::get<NewtypeShape>(id->shape).inner, DataType::primitive(Primitive::Uuid));
    EXPECT_EQ(id->attributes, (std::vector<Attribute>{{Attribute::Name::Transparent, std::nullopt}}));

    const NamedType* kind = types.find("pellix_core::domain::recording::RecordingKind");
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->docs, "");
    EXPECT_EQ(kind->attributes, camel_case);
    const auto& variants = std::get<EnumShape>(kind->shape).variants;
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_EQ(variants[0].name, "Screen");
    EXPECT_EQ(variants[0].docs, "");
    EXPECT_EQ(variants[1].name, "Call");
    EXPECT_EQ(variants[1].docs, " Audio-only call recording (e.g. a Slack huddle).");
}

TEST(TypeCollection, ATypeReachedFromSeveralPlacesIsDescribedOnce)
{
    TypeCollection types;
    json::Codec<SearchHit>::describe(types);
    json::Codec<std::vector<RecordingMeta>>::describe(types);
    DataType maybe = json::Codec<std::optional<RecordingMeta>>::describe(types);
    // By now the record has been reached directly, through a vector and through an optional. This
    // repeat must add nothing either.
    json::Codec<SearchHit>::describe(types);

    EXPECT_EQ(maybe, DataType::optional(DataType::reference("pellix_core::domain::recording::RecordingMeta")));
    std::vector<std::string> paths;
    for (const NamedType* type : types.types())
        paths.push_back(type->full_path());
    // Entries stand in the order they were first reached, and a type takes its place before its
    // fields are described: RecordingMeta comes ahead of RecordingId and RecordingKind. The vector
    // and optional wrappers leave no entry of their own.
    EXPECT_EQ(paths,
        (std::vector<std::string>{
            "pellix_core::domain::transcript::SearchHit",
            "pellix_core::domain::recording::RecordingMeta",
            "pellix_core::domain::recording::RecordingId",
            "pellix_core::domain::recording::RecordingKind",
        }));

    const NamedType* hit = types.find("pellix_core::domain::transcript::SearchHit");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->docs, " A library search result with a snippet of matching transcript text.");
    const auto& fields = std::get<StructShape>(hit->shape).fields;
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1].type, DataType::optional(DataType::primitive(Primitive::String)));
    // An optional field is marked twice: its type is wrapped in optional, and it carries the
    // Nullable attribute.
    EXPECT_EQ(fields[1].attributes, (std::vector<Attribute>{{Attribute::Name::Nullable, std::nullopt}}));
}

TEST(TypeCollection, APathBeingDescribedIsNotDescribedAgain)
{
    TypeCollection types;
    types.reserve("m::Loop");
    EXPECT_TRUE(types.contains("m::Loop"));
    // A reserved path is known but has no entry to hand out, so contains() and find() disagree
    // until fill() runs. A type that refers to itself can therefore stop at contains() instead of
    // recursing without end.
    EXPECT_EQ(types.find("m::Loop"), nullptr) << "still being described";
    // A second reservation must not take a second place: the size is still 1 after fill().
    types.reserve("m::Loop");
    types.fill({"Loop", "m", " Refers to itself.", StructShape{}, {}});
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types.find("m::Loop")->docs, " Refers to itself.");
}

TEST(TypeCollection, ItsJsonFormKeepsDocsExactly)
{
    TypeCollection types;
    json::Codec<RecordingMeta>::describe(types);
    auto text = json::to_text(to_node(types));
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("docs":" Absolute path of the `.pellix` bundle directory.")"), std::string::npos);
    // An attribute without a value is written with an explicit null, not with the member left out.
    EXPECT_NE(text->find(R"({"name":"transparent","value":null})"), std::string::npos);
    auto tree = json::parse(*text);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->as_array()->size(), 3u);
}

} // namespace
} // namespace pellix_core::describe
