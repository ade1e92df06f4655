/*
 * Checks that export settings are read from JSON text and from a parsed value with the same
 * outcome, that they are written with fixed keys, and that their type description matches. Most
 * inputs are made by changing one member of a shared usual document, so a case shows the effect of
 * that member alone. Accepted inputs are compared with whole settings objects, refused ones with
 * the exact error text. The last test looks at the registered types, whose names and docs are
 * separate from the JSON names.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "read_checks.hpp"
#include "pellix_core/domain/export.hpp"
#include "pellix_core/domain/export_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::domain::exporting {
namespace {

// Has no burnInCaptions on purpose: together with the first read case it shows that a missing
// language is accepted. The other values equal those of a default ExportSettings.
constexpr std::string_view usual =
    R"({"format":"mp4","resolution":"p1080","fps":60,"quality":"high","captionFiles":true})";

// Returns the usual document with one member replaced in place, or appended when the key is not
// there yet, as with burnInCaptions. The value is JSON text, so a string needs its own quotes, and
// it must parse because the result is dereferenced directly.
std::string usual_with(std::string_view key, std::string_view value)
{
    auto tree = json::parse(usual);
    bool replaced = false;
    for (auto& [name, member] : *tree->as_object()) {
        if (name == key) {
            member = *json::parse(value);
            replaced = true;
        }
    }
    if (!replaced)
        tree->as_object()->emplace_back(std::string(key), *json::parse(value));
    return *json::to_text(*tree);
}

// Removes the member with this key and leaves the others in their order. An unknown key gives back
// the same document.
std::string usual_without(std::string_view key)
{
    auto tree = json::parse(usual);
    std::erase_if(*tree->as_object(), [&](const auto& member) { return member.first == key; });
    return *json::to_text(*tree);
}

TEST(ExportSettings, ReadsInBothModesAndWritesAllSixKeys)
{
    struct Case {
        const char* name;
        std::string input;
        ExportSettings expected;
    };
    // Base for all the expected objects; each variant below changes only the members its case is
    // about.
    const ExportSettings plain{};
    ExportSettings gif = plain;
    gif.format = ExportFormat::Gif;
    gif.resolution = ExportResolution::Source;
    gif.quality = ExportQuality::Max;
    // 0 and 1000 both have to read, which shows that reading checks fps only for fitting its
    // integer type, not for being a sensible rate.
    gif.fps = 0;
    ExportSettings spanish = plain;
    spanish.burn_in_captions = "es";
    spanish.fps = 1000;
    // The array form goes by position, so its fifth element has to be there even when it is null.
    // In the object form the same member may be left out, and a key that is not known is ignored.
    const Case cases[] = {
        {"no caption language", std::string(usual), plain},
        {"null caption language", usual_with("burnInCaptions", "null"), plain},
        {"every name and no range on fps",
            R"({"format":"gif","resolution":"source","fps":0,"quality":"max","captionFiles":true})", gif},
        {"caption language, fps 1000",
            R"({"format":"mp4","resolution":"p1080","fps":1000,"quality":"high","burnInCaptions":"es",)"
            R"("captionFiles":true})",
            spanish},
        {"array of six", R"(["mp4","p1080",60,"high",null,true])", plain},
        {"unknown key", usual_with("codec", R"("h264")"), plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto from_document = ExportSettings::deserialize(c.input);
        ASSERT_TRUE(from_document) << from_document.error().display();
        EXPECT_EQ(*from_document, c.expected);
        // The same input goes through the tree reader as well, so the two ways of reading cannot
        // drift apart unnoticed.
        auto from_value = ExportSettings::from_value(*json::parse_value(c.input));
        ASSERT_TRUE(from_value) << from_value.error().display();
        EXPECT_EQ(*from_value, c.expected);
    }
    // A missing language is written as null rather than dropped, so the output has six keys even
    // though the input may have had five.
    EXPECT_EQ(plain.serialize(),
        R"({"format":"mp4","resolution":"p1080","fps":60,"quality":"high","burnInCaptions":null,"captionFiles":true})");
    EXPECT_EQ(spanish.serialize(json::Layout::Pretty),
        "{\n  \"format\": \"mp4\",\n  \"resolution\": \"p1080\",\n  \"fps\": 1000,\n  \"quality\": \"high\",\n"
        "  \"burnInCaptions\": \"es\",\n  \"captionFiles\": true\n}");
}

TEST(ExportSettings, RefusesWhatIsNotAnExport)
{
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // With several members missing, the first in declaration order is named, so format is reported
    // and quality is not. Numbers are judged by how they are written: 60.0 is a floating point
    // value although it is whole, and 4294967296 is one more than a u32 can hold.
    const Case cases[] = {
        {"no caption files", usual_without("captionFiles"), "missing field `captionFiles`"},
        {"no format and no quality", R"({"resolution":"p720","fps":30,"captionFiles":false})",
            "missing field `format`"},
        {"fps as a float", usual_with("fps", "60.0"), "invalid type: floating point `60.0`, expected u32"},
        {"negative fps", usual_with("fps", "-1"), "invalid value: integer `-1`, expected u32"},
        {"fps beyond u32", usual_with("fps", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
        {"upper case resolution", usual_with("resolution", R"("P1080")"),
            "unknown variant `P1080`, expected one of `p720`, `p1080`, `p1440`, `p2160`, `source`"},
        {"unknown quality", usual_with("quality", R"("medium")"),
            "unknown variant `medium`, expected one of `standard`, `high`, `max`"},
        {"unknown format", usual_with("format", R"("webm")"),
            "unknown variant `webm`, expected one of `mp4`, `mov`, `gif`"},
        {"caption language as a number", usual_with("burnInCaptions", "1"),
            "invalid type: integer `1`, expected a string"},
        {"caption files as text", usual_with("captionFiles", R"("yes")"),
            "invalid type: string \"yes\", expected a boolean"},
        {"not an object", R"("mp4")", "invalid type: string \"mp4\", expected struct ExportSettings"},
        // the caption language has no default, so the array must hold it, as null at least
        {"array of five", R"(["mp4","p1080",60,"high",null])",
            "invalid length 5, expected struct ExportSettings with 6 elements"},
        {"array without the caption language", R"(["mp4","p1080",60,"high"])",
            "invalid length 4, expected struct ExportSettings with 6 elements"},
        {"array of seven", R"(["mp4","p1080",60,"high",null,true,1])",
            "invalid length 7, expected struct ExportSettings with 6 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto from_document = ExportSettings::deserialize(c.input);
        ASSERT_FALSE(from_document);
        // Errors from text also carry a line and column, which are cut off here. Errors from a
        // tree have no position, so below the full text is compared.
        EXPECT_EQ(testing::message_before_position(from_document.error().display()), "serialization error: " + c.expected);
        auto from_value = ExportSettings::from_value(*json::parse_value(c.input));
        ASSERT_FALSE(from_value);
        EXPECT_EQ(from_value.error().display(), "serialization error: " + c.expected);
    }
    // usual_with would replace the existing fps, so the duplicate is put in as text right after
    // the opening brace. The document then starts with fps 24, format and resolution, and the
    // closing quote of the second fps key is character 51, the column in the error.
    auto repeated = ExportSettings::deserialize(usual_with("fps", "30").insert(1, R"("fps":24,)"));
    ASSERT_FALSE(repeated);
    EXPECT_EQ(repeated.error().display(), "serialization error: duplicate field `fps` at line 1 column 51");
}

TEST(ExportDescriptions, HoldTheDocsTheNullableLanguageAndNoContainerDefault)
{
    describe::TypeCollection types;
    json::Codec<ExportSettings>::describe(types);
    // The settings and the three enums they refer to; the u32, string and boolean members are
    // primitives and add no entry.
    ASSERT_EQ(types.size(), 4u);
    // The registered path says export, while the C++ namespace is exporting because export is a
    // C++ keyword. Lookups have to use the registered spelling.
    const describe::NamedType* settings = types.find("pellix_core::domain::export::ExportSettings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->docs, "");
    // The whole attribute list is compared, so a container default would fail here. That agrees
    // with the missing field errors above.
    EXPECT_EQ(settings->attributes,
        (std::vector<describe::Attribute>{{describe::Attribute::Name::RenameAllSerialize, "camelCase"},
            {describe::Attribute::Name::RenameAllDeserialize, "camelCase"}}));
    const auto& fields = std::get<describe::StructShape>(settings->shape).fields;
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[2].type, describe::DataType::primitive(describe::Primitive::U32));
    // The field keeps its declared spelling; the camelCase key comes from the rename attributes on
    // the type.
    EXPECT_EQ(fields[4].name, "burn_in_captions");
    EXPECT_EQ(fields[4].docs, " Caption language to draw onto the video, if any.");
    EXPECT_EQ(fields[4].type, describe::DataType::optional(describe::DataType::primitive(describe::Primitive::String)));
    EXPECT_EQ(
        fields[4].attributes, (std::vector<describe::Attribute>{{describe::Attribute::Name::Nullable, std::nullopt}}));
    EXPECT_EQ(fields[5].docs, " Also write `.srt` files next to the video for every caption language.");
    EXPECT_EQ(fields[0].type, describe::DataType::reference("pellix_core::domain::export::ExportFormat"));

    const describe::NamedType* resolution = types.find("pellix_core::domain::export::ExportResolution");
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->docs, " Size of the output's shorter side.");
    // Variants are listed under their declared names, P720 here, where the JSON text has p720.
    const auto& sizes = std::get<describe::EnumShape>(resolution->shape).variants;
    ASSERT_EQ(sizes.size(), 5u);
    EXPECT_EQ(sizes[0].name, "P720");
    EXPECT_EQ(sizes[4].docs, " As recorded (capped at 4K).");
    const auto& formats =
        std::get<describe::EnumShape>(types.find("pellix_core::domain::export::ExportFormat")->shape).variants;
    EXPECT_EQ(formats[1].docs, " HEVC QuickTime: smaller files, best on Apple devices.");
    const auto& qualities =
        std::get<describe::EnumShape>(types.find("pellix_core::domain::export::ExportQuality")->shape).variants;
    EXPECT_EQ(qualities[1].docs, "");
    EXPECT_EQ(qualities[2].docs, " Near-lossless; large files.");
}

} // namespace
} // namespace pellix_core::domain::exporting
