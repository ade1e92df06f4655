/*
 * Pins down how the settings record is read from JSON, written back and described as a type. The
 * reading tests are tables: each input goes through the text reader and through an already parsed
 * JSON value, and both must give the same record or the same message. The writing tests compare
 * the exact text, then check that richer records survive a round trip. The last test walks the
 * type descriptions and compares names, docs, attributes and field types. Defaults are checked
 * first, because the expected records are built by changing a few members of a default one.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "read_checks.hpp"
#include "pellix_core/config.hpp"
#include "pellix_core/config_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::config {
namespace {

// A style with its required keys present. It is both parsed into the expected record and spliced
// into the input text, so the two sides stay in step.
constexpr std::string_view style_text =
    R"({"background":{"type":"none"},"padding":0,"cornerRadius":0,"shadow":0,)"
    R"("cursor":{"visible":true,"size":1,"smoothing":0,"hideWhenIdle":false,"clickEffect":false}})";

// Spells out the defaults one by one, then checks that a member missing from the input takes its
// default at whatever depth it is missing, while the members around it keep what the input gave.
TEST(AppSettings, MissingMembersTakeTheDefaultsAndPartialRecordsKeepTheirOwn)
{
    // These literal checks matter because the table below compares against default-constructed
    // records; a changed default would shift both sides there and go unnoticed.
    const AppSettings defaults;
    EXPECT_EQ(defaults.recordings_dir, std::nullopt);
    EXPECT_EQ(defaults.capture.fps, 60u);
    EXPECT_EQ(defaults.capture.countdown_secs, 3u);
    EXPECT_TRUE(defaults.capture.record_system_audio && defaults.capture.record_microphone);
    EXPECT_TRUE(
        defaults.capture.hide_cursor && defaults.capture.record_shortcuts && defaults.capture.hide_desktop_icons);
    EXPECT_FALSE(defaults.capture.echo_cancellation);
    EXPECT_EQ(defaults.capture.camera, std::nullopt);
    EXPECT_TRUE(defaults.calls.detect_slack_calls);
    EXPECT_FALSE(defaults.calls.consent_acknowledged);
    EXPECT_EQ(defaults.captions.source_locale, "en-US");
    EXPECT_TRUE(defaults.captions.translate_to.empty());
    EXPECT_TRUE(defaults.captions.auto_transcribe);
    EXPECT_FALSE(defaults.onboarding_complete);
    EXPECT_TRUE(defaults.style_presets.empty());
    EXPECT_EQ(defaults.default_style, std::nullopt);
    EXPECT_EQ(defaults.export_settings,
        (domain::exporting::ExportSettings{.format = domain::exporting::ExportFormat::Mp4,
            .resolution = domain::exporting::ExportResolution::P1080,
            .fps = 60,
            .quality = domain::exporting::ExportQuality::High,
            .burn_in_captions = std::nullopt,
            .caption_files = true}));
    EXPECT_EQ(defaults.speaker_notes, "");
    EXPECT_TRUE(defaults.updates.auto_install);

    struct Case {
        const char* name;
        std::string input;
        AppSettings expected;
    };
    AppSettings thirty_fps;
    thirty_fps.capture.fps = 30;
    // Reading stores 5 fps and a countdown of 30 as given, so range limits are not the reader's
    // work.
    AppSettings out_of_range;
    out_of_range.capture.fps = 5;
    out_of_range.capture.countdown_secs = 30;
    // An explicit 0 must survive as 0 and not be taken for a missing value, which would give 3.
    AppSettings no_countdown;
    no_countdown.capture.countdown_secs = 0;
    // Its input also has an empty "calls" object, which must leave that record at its defaults.
    AppSettings folder;
    folder.recordings_dir = "/home/ana/Videos/Takes";
    folder.captions.translate_to = {"hi", "es"};
    folder.updates.auto_install = false;
    AppSettings with_preset;
    with_preset.style_presets.push_back({.name = "Plain", .style = *domain::editor::Style::deserialize(style_text)});
    // The input gives the same style text to the preset and to the default style, so the expected
    // styles are equal too.
    with_preset.default_style = with_preset.style_presets[0].style;
    with_preset.export_settings.burn_in_captions = "es";
    with_preset.export_settings.caption_files = false;
    with_preset.speaker_notes = "Say hello\nthen demo";
    // Matches the input ["/r",[24]]: an array fills members by position, so the folder comes first
    // and the capture record second, whose own first member is fps. Members past the end of either
    // array take their defaults. Reordering members would therefore change what such input means.
    AppSettings first_two;
    first_two.recordings_dir = "/r";
    first_two.capture.fps = 24;
    const Case cases[] = {
        {"empty object", "{}", defaults},
        {"empty array", "[]", defaults},
        {"capture with fps only", R"({"capture":{"fps":30}})", thirty_fps},
        {"null and missing folder are alike", R"({"recordingsDir":null,"defaultStyle":null})", defaults},
        {"null camera", R"({"capture":{"camera":null}})", defaults},
        {"no range check on reading", R"({"capture":{"fps":5,"countdownSecs":30}})", out_of_range},
        {"countdown zero", R"({"capture":{"countdownSecs":0}})", no_countdown},
        {"small records in part",
            R"({"recordingsDir":"/home/ana/Videos/Takes","captions":{"translateTo":["hi","es"]},)"
            R"("updates":{"autoInstall":false},"calls":{}})",
            folder},
        {"presets, default style, export and notes",
            fmt::format(R"({{"stylePresets":[{{"name":"Plain","style":{0}}}],"defaultStyle":{0},)"
                        R"("export":{{"format":"mp4","resolution":"p1080","fps":60,"quality":"high",)"
                        R"("burnInCaptions":"es","captionFiles":false}},"speakerNotes":"Say hello\nthen demo"}})",
                style_text),
            with_preset},
        {"array prefix", R"(["/r",[24]])", first_two},
        {"unknown keys", R"({"theme":"dark","capture":{"resolution":"4k"}})", defaults},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, since the line number is the same for all
        // rows.
        SCOPED_TRACE(c.name);
        auto from_document = AppSettings::deserialize(c.input);
        // Has to be an ASSERT, because the next line dereferences the result. A failure leaves the
        // whole test, so later rows do not run.
        ASSERT_TRUE(from_document) << from_document.error().display();
        EXPECT_EQ(*from_document, c.expected);
        // The same input again, this time parsed to a JSON value first, to show that the second
        // entry point agrees with the first.
        auto from_value = AppSettings::from_value(*json::parse_value(c.input));
        ASSERT_TRUE(from_value) << from_value.error().display();
        EXPECT_EQ(*from_value, c.expected);
    }
}

// One wrong member must fail the whole read instead of falling back to its default. The rows set
// this apart from missing members, which the test above accepts.
TEST(AppSettings, OneBadMemberAnywhereFailsTheWholeRecord)
{
    struct Case {
        const char* name;
        std::string input;
        // Holds the message without the "serialization error: " prefix and without a position; the
        // loop adds the prefix.
        std::string expected;
    };
    // The rows cover null, missing required keys, wrong types and an array that is too long. In
    // the last row eleven elements meet a record of ten members, so the length itself is the
    // error.
    const Case cases[] = {
        // null only where a member is optional
        {"null capture", R"({"capture":null})", "invalid type: null, expected struct CaptureDefaults"},
        {"null notes", R"({"speakerNotes":null})", "invalid type: null, expected a string"},
        {"null presets", R"({"stylePresets":null})", "invalid type: null, expected a sequence"},
        {"null fps", R"({"capture":{"fps":null}})", "invalid type: null, expected u32"},
        {"null calls", R"({"calls":null})", "invalid type: null, expected struct CallSettings"},
        {"null captions", R"({"captions":null})", "invalid type: null, expected struct CaptionSettings"},
        {"null updates", R"({"updates":null})", "invalid type: null, expected struct UpdateSettings"},
        // the export options, presets and style keep their required keys
        {"export without caption files",
            R"({"export":{"format":"mp4","resolution":"p1080","fps":60,"quality":"high"}})",
            "missing field `captionFiles`"},
        {"export without fps",
            R"({"export":{"format":"mp4","resolution":"p1080","quality":"high","captionFiles":true}})",
            "missing field `fps`"},
        {"empty export", R"({"export":{}})", "missing field `format`"},
        {"preset without style", R"({"stylePresets":[{"name":"Plain"}]})", "missing field `style`"},
        {"preset whose style lacks the cursor",
            R"({"stylePresets":[{"name":"Plain","style":{"background":{"type":"none"},"padding":0,)"
            R"("cornerRadius":0,"shadow":0}}]})",
            "missing field `cursor`"},
        {"default style without background", R"({"defaultStyle":{}})", "missing field `background`"},
        // types
        {"a number among the languages", R"({"captions":{"translateTo":["hi",3]}})",
            "invalid type: integer `3`, expected a string"},
        {"negative countdown", R"({"capture":{"countdownSecs":-1}})", "invalid value: integer `-1`, expected u32"},
        {"folder as a number", R"({"recordingsDir":1})", "invalid type: integer `1`, expected path string"},
        {"not an object", R"("settings")", "invalid type: string \"settings\", expected struct AppSettings"},
        {"capture not an object", R"({"capture":true})",
            "invalid type: boolean `true`, expected struct CaptureDefaults"},
        {"too long", "[null,{},{},{},false,[],null,null,\"\",{},1]",
            "invalid length 11, expected struct AppSettings with 10 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto from_document = AppSettings::deserialize(c.input);
        ASSERT_FALSE(from_document);
        // Errors from text end with a position, which is cut off before comparing. Errors from a
        // parsed value are compared whole below, so they must carry none.
        EXPECT_EQ(testing::message_before_position(from_document.error().display()), "serialization error: " + c.expected);
        auto from_value = AppSettings::from_value(*json::parse_value(c.input));
        ASSERT_FALSE(from_value);
        EXPECT_EQ(from_value.error().display(), "serialization error: " + c.expected);
    }
    // Checked apart from the table, with its full position and only through the text reader.
    // Column 26 is the closing quote of the second "fps" key.
    auto repeated = AppSettings::deserialize(R"({"capture":{"fps":30,"fps":60}})");
    ASSERT_FALSE(repeated);
    EXPECT_EQ(repeated.error().display(), "serialization error: duplicate field `fps` at line 1 column 26");
}

TEST(AppSettings, WritesEveryKeyWithNullsForAbsentValues)
{
    // Comparing the whole text fixes the order of the keys as well as their names and values.
    // Absent optional members must appear as null rather than be left out.
    EXPECT_EQ(AppSettings{}.serialize(),
        R"({"recordingsDir":null,"capture":{"fps":60,"recordSystemAudio":true,"recordMicrophone":true,)"
        R"("echoCancellation":false,"countdownSecs":3,"hideCursor":true,"camera":null,"recordShortcuts":true,)"
        R"("hideDesktopIcons":true},"calls":{"detectSlackCalls":true,"consentAcknowledged":false},)"
        R"("captions":{"sourceLocale":"en-US","translateTo":[],"autoTranscribe":true},"onboardingComplete":false,)"
        R"("stylePresets":[],"defaultStyle":null,"export":{"format":"mp4","resolution":"p1080","fps":60,)"
        R"("quality":"high","burnInCaptions":null,"captionFiles":true},"speakerNotes":"",)"
        R"("updates":{"autoInstall":true}})");

    // The values are picked to strain the writer: a non-ASCII path, and notes with a newline,
    // quotes and a tab that JSON must escape.
    AppSettings settings;
    settings.recordings_dir = "/home/ana/Vidéos";
    settings.default_style = domain::editor::start_look();
    settings.style_presets.push_back({.name = "Start", .style = domain::editor::start_look()});
    settings.speaker_notes = "line one\n\"quoted\"\tend";
    // Layout may change only the white space, so both forms must read back to an equal record.
    for (json::Layout layout : {json::Layout::Compact, json::Layout::Pretty}) {
        auto text = settings.serialize(layout);
        ASSERT_TRUE(text);
        EXPECT_EQ(AppSettings::deserialize(*text), settings);
    }
}

TEST(AppSettings, AFolderThatIsNotUtf8CannotBeWritten)
{
    AppSettings settings;
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, so the path has no faithful JSON string.
    // Writing must fail with a serialization error instead of altering the path.
    settings.recordings_dir = std::filesystem::path("/home/ana/\xff\xfe");
    auto text = settings.serialize();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), ErrorKind::Serialization);
}

// Collects the descriptions of AppSettings and of the types it reaches, then compares them with
// literal expectations. A change to a member, its docs or its order therefore has to be repeated
// here.
TEST(SettingsDescriptions, CarryContainerDefaultsNullableMembersAndTheirDocs)
{
    describe::TypeCollection types;
    json::Codec<AppSettings>::describe(types);
    // The total catches a type that is missing or newly pulled in, even when no check below names
    // it.
    EXPECT_EQ(types.size(), 24u) << "five settings records, four export types, fifteen style types";

    // Compared as a whole vector, so the order counts. The entry at index 2, the container
    // default, is used again in the field loop.
    const std::vector<describe::Attribute> expected_attributes{
        {describe::Attribute::Name::RenameAllSerialize, "camelCase"},
        {describe::Attribute::Name::RenameAllDeserialize, "camelCase"},
        {describe::Attribute::Name::Default, std::nullopt},
    };
    const describe::Attribute nullable{describe::Attribute::Name::Nullable, std::nullopt};
    struct Case {
        const char* name;
        std::string docs;
        // Listed in declaration order, because the loop gathers the names in that order and
        // compares the vectors directly.
        std::vector<std::string> nullable_fields;
    };
    const Case cases[] = {
        {"AppSettings", " User-editable settings, persisted as JSON by `pellix-storage`.",
            {"recordings_dir", "default_style"}},
        {"CaptureDefaults", "", {"camera"}},
        {"CallSettings", "", {}},
        {"CaptionSettings", "", {}},
        {"UpdateSettings", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const describe::NamedType* type = types.find(fmt::format("pellix_core::config::{}", c.name));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->docs, c.docs);
        EXPECT_EQ(type->attributes, expected_attributes);
        std::vector<std::string> nullable_fields;
        // If the shape is not a struct, std::get throws and the test fails.
        for (const describe::Field& field : std::get<describe::StructShape>(type->shape).fields) {
            if (std::ranges::find(field.attributes, nullable) != field.attributes.end())
                nullable_fields.push_back(field.name);
            // The default belongs to the record as a whole, so a field that also carried the
            // attribute would be an error.
            EXPECT_EQ(std::ranges::find(field.attributes, expected_attributes[2]), field.attributes.end())
                << field.name << ": the record's default covers its fields";
        }
        EXPECT_EQ(nullable_fields, c.nullable_fields);
    }

    const auto& settings = std::get<describe::StructShape>(types.find("pellix_core::config::AppSettings")->shape);
    // An ASSERT, since the checks below index up to field 8. The indexes follow declaration order:
    // 0 is the folder, 5 the presets, 6 the default style and 7 the export options.
    ASSERT_EQ(settings.fields.size(), 10u);
    EXPECT_EQ(settings.fields[0].type,
        describe::DataType::optional(describe::DataType::primitive(describe::Primitive::Path)));
    EXPECT_EQ(settings.fields[0].docs, " Where `.pellix` bundles are written. Defaults to `~/Videos/Pellix`.");
    EXPECT_EQ(settings.fields[5].type,
        describe::DataType::list(describe::DataType::reference("pellix_core::domain::editor::StylePreset")));
    EXPECT_EQ(settings.fields[6].type,
        describe::DataType::optional(describe::DataType::reference("pellix_core::domain::editor::Style")));
    // The described name is "export" although the C++ member is export_settings, as export is a
    // keyword. The referenced type path likewise says export where the C++ namespace is exporting.
    EXPECT_EQ(settings.fields[7].name, "export");
    EXPECT_EQ(settings.fields[7].docs, " Last-used export options.");
    EXPECT_EQ(settings.fields[7].type, describe::DataType::reference("pellix_core::domain::export::ExportSettings"));
    EXPECT_EQ(settings.fields[8].docs, " Text of the speaker notes window.");

    // The lookup is dereferenced without a null check; the loop above has already asserted that
    // each of these settings types is found.
    const auto& captions = std::get<describe::StructShape>(types.find("pellix_core::config::CaptionSettings")->shape);
    EXPECT_EQ(captions.fields[1].docs, " Extra languages to translate captions into, e.g. `[\"hi\", \"es\"]`.");
    EXPECT_EQ(
        captions.fields[1].type, describe::DataType::list(describe::DataType::primitive(describe::Primitive::String)));
    const auto& updates = std::get<describe::StructShape>(types.find("pellix_core::config::UpdateSettings")->shape);
    // Docs of several lines are joined by a newline, and each line keeps its leading space.
    EXPECT_EQ(updates.fields[0].docs,
        " Download and install signed updates in the background. When off,\n Pellix still checks and offers them.");
    const auto& capture = std::get<describe::StructShape>(types.find("pellix_core::config::CaptureDefaults")->shape);
    EXPECT_EQ(capture.fields[0].type, describe::DataType::primitive(describe::Primitive::U32));
    // The description keeps the C++ spelling; the camelCase key used in JSON is expressed by the
    // rename attributes on the record.
    EXPECT_EQ(capture.fields[4].name, "countdown_secs");
    EXPECT_EQ(capture.fields[6].docs, " Camera for the webcam overlay; `None` records no camera.");
}

} // namespace
} // namespace pellix_core::config
