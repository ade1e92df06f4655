/*
 * Checks how the shell's types are described and how they look as JSON, comparing full type names,
 * documentation strings, whole JSON texts and error messages. Two paths are covered. A codec's
 * `describe` fills a `TypeCollection`, in which the test then looks a type up by its full name.
 * `to_text`, `from_text` and `from_value_text` turn values into JSON and back. Each test builds
 * its own collection and values, so the tests share only the two attribute constants and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calls/call_recording_mode.hpp"
#include "commands/registry/attach.hpp"
#include "commands/registry/commands.hpp"
#include "commands/system/app_info.hpp"
#include "error/command_error.hpp"
#include "events/ui_events.hpp"
#include "updates/update_status.hpp"

namespace pellix_desktop_lib {
namespace {

namespace json = pellix_core::json;
using pellix_core::describe::Attribute;
using pellix_core::describe::DataType;
using pellix_core::describe::EnumShape;
using pellix_core::describe::NewtypeShape;
using pellix_core::describe::Primitive;
using pellix_core::describe::StructShape;
using pellix_core::describe::TypeCollection;
using updates::UpdateStatus;
namespace status = updates::update_status;

// Compared as a whole vector, so the order counts: the rule for writing comes before the rule for
// reading. It is the full attribute list of `CallRecordingMode` and the start of the list of
// `UpdateStatus`.
const std::vector<Attribute> camel_case = {
    {Attribute::Name::RenameAllSerialize, "camelCase"},
    {Attribute::Name::RenameAllDeserialize, "camelCase"},
};
// Expected on a field exactly when its type is optional. It carries no value, unlike the rename
// rules.
const Attribute nullable{Attribute::Name::Nullable, std::nullopt};

TEST(UpdateStatus, IsEightVariantsTaggedByStateInCamelCase)
{
    TypeCollection types;
    // `describe` answers only a reference by name; the definition itself goes into `types`, which
    // is why it is looked up there next.
    EXPECT_EQ(json::Codec<UpdateStatus>::describe(types), DataType::reference("pellix_desktop_lib::updates::UpdateStatus"));
    const auto* described = types.find("pellix_desktop_lib::updates::UpdateStatus");
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->docs, "");
    std::vector<Attribute> attributes = camel_case;
    // The tag follows the two rename rules, since vectors are equal only with the same elements in
    // the same order.
    attributes.push_back({Attribute::Name::Tag, "state"});
    EXPECT_EQ(described->attributes, attributes);

    const DataType text = DataType::primitive(Primitive::String);
    struct Variant {
        const char* name;
        const char* docs;
        std::vector<std::pair<const char*, DataType>> fields;
    };
    // Variant names are expected as declared, `UpToDate`, not as written in JSON, `upToDate`; the
    // renaming shows only in the attributes. Each non-empty documentation text keeps its leading
    // space.
    const Variant expected[] = {
        {"Disabled", " This build has no release feed (development builds).", {}},
        {"Idle", "", {}},
        {"Checking", "", {}},
        {"UpToDate", "", {}},
        {"Available", " A newer version exists and waits for the user (auto-install off).",
            {{"version", text}, {"notes", DataType::optional(text)}}},
        {"Downloading", " `progress` is 0–1, or `None` when the size is unknown.",
            {{"version", text}, {"progress", DataType::optional(DataType::primitive(Primitive::F64))}}},
        {"Ready", " Installed; takes effect after a restart.", {{"version", text}, {"notes", DataType::optional(text)}}},
        {"Failed", "", {{"message", text}}},
    };
    const auto& variants = std::get<EnumShape>(described->shape).variants;
    // Stops the test on a different count, because the loop indexes `expected` by the size of
    // `variants`: a ninth variant would otherwise read past the table.
    ASSERT_EQ(variants.size(), std::size(expected));
    for (std::size_t at = 0; at < variants.size(); ++at) {
        SCOPED_TRACE(expected[at].name);
        EXPECT_EQ(variants[at].name, expected[at].name);
        EXPECT_EQ(variants[at].docs, expected[at].docs);
        EXPECT_TRUE(variants[at].attributes.empty()) << "single-word field names stay as declared";
        ASSERT_EQ(variants[at].fields.size(), expected[at].fields.size());
        for (std::size_t field = 0; field < variants[at].fields.size(); ++field) {
            const auto& [name, type] = expected[at].fields[field];
            EXPECT_EQ(variants[at].fields[field].name, name);
            EXPECT_EQ(variants[at].fields[field].type, type);
            // The expected attribute is derived from the table's type, so the table needs no
            // column for it. For `Available`, `version` is a plain string and must have no
            // attributes, while `notes` is optional and must have the nullable one alone.
            const bool is_nullable = type.kind() == DataType::Kind::Optional;
            EXPECT_EQ(variants[at].fields[field].attributes,
                is_nullable ? std::vector<Attribute>{nullable} : std::vector<Attribute>{});
        }
    }
}

TEST(UpdateStatus, RoundTripsWithNullableKeysAlwaysPresent)
{
    struct Case {
        const char* name;
        UpdateStatus value;
        const char* text;
    };
    // The texts are compared literally, so they fix the order of the keys too, with the tag first.
    // An empty optional is written as `null` and its key is not left out.
    const Case cases[] = {
        {"unit variant", status::UpToDate{}, R"({"state":"upToDate"})"},
        {"disabled", status::Disabled{}, R"({"state":"disabled"})"},
        {"no notes", status::Available{"1.2.0", std::nullopt}, R"({"state":"available","version":"1.2.0","notes":null})"},
        {"notes", status::Ready{"1.2.0", "Faster export."}, R"({"state":"ready","version":"1.2.0","notes":"Faster export."})"},
        {"no progress", status::Downloading{"1.2.0", std::nullopt},
            R"({"state":"downloading","version":"1.2.0","progress":null})"},
        {"progress", status::Downloading{"1.2.0", 0.25}, R"({"state":"downloading","version":"1.2.0","progress":0.25})"},
        {"failed", status::Failed{"offline"}, R"({"state":"failed","message":"offline"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json::to_text(c.value), c.text);
        // Both readers must give back the value that was written. The sample progress of 0.25 has
        // an exact binary form, so comparing it for equality is sound.
        EXPECT_EQ(json::from_text<UpdateStatus>(c.text), c.value);
        EXPECT_EQ(json::from_value_text<UpdateStatus>(c.text), c.value);
    }

    // A progress that is not a number cannot be written as one.
    EXPECT_EQ(json::to_text(UpdateStatus(status::Downloading{"1.2.0", std::nan("")})),
        R"({"state":"downloading","version":"1.2.0","progress":null})");
    // Infinity is treated like NaN, and here the value goes through the wrapper type, which must
    // give the same text as the bare status.
    EXPECT_EQ(json::to_text(updates::UpdateChanged{status::Downloading{"2.0.0", std::numeric_limits<double>::infinity()}}),
        R"({"state":"downloading","version":"2.0.0","progress":null})");
}

TEST(UpdateStatus, RefusesUnknownStatesAndMissingNullableKeys)
{
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    };
    // The unknown-variant message lists every state in declaration order, so adding, renaming or
    // moving one changes these texts. Matching is exact: `UpToDate` is refused because only
    // `upToDate` is accepted. Leaving out `notes` is an error, although `"notes":null` is read as
    // no notes.
    const Case cases[] = {
        {"unknown state", R"({"state":"upgrading"})",
            "unknown variant `upgrading`, expected one of `disabled`, `idle`, `checking`, `upToDate`, `available`, "
            "`downloading`, `ready`, `failed`"},
        {"declared name", R"({"state":"UpToDate"})",
            "unknown variant `UpToDate`, expected one of `disabled`, `idle`, `checking`, `upToDate`, `available`, "
            "`downloading`, `ready`, `failed`"},
        {"no state", R"({"version":"1.2.0"})", "missing field `state`"},
        {"nullable but not optional", R"({"state":"available","version":"1.2.0"})", "missing field `notes`"},
        {"tagged by type", R"({"type":"idle"})", "missing field `state`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = json::from_value_text<UpdateStatus>(c.text);
        // Has to stop the test, since the next line reads the error, which exists only after a
        // refusal.
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message(), c.error);
    }
}

TEST(AreaSelected, RefusesMalformedSubmissionsNamingTheField)
{
    // The five numbers are the display, x, y, width and height, in the order that the array form
    // relies on. The object form names the same values and must read as the same area.
    const events::AreaSelected area{1, 0, 0, 640, 480};
    EXPECT_EQ(json::from_value_text<events::AreaSelected>("[1,0,0,640,480]"), area);
    EXPECT_EQ(json::from_value_text<events::AreaSelected>(R"({"displayId":1,"x":0,"y":0,"width":640,"height":480})"),
        area);
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    };
    // A repeated key is refused, so neither 1 nor 2 is picked for the display. The two bad display
    // numbers fail differently: 1.5 is the wrong type of number, while -1 is an integer outside
    // the range of a u32.
    const Case cases[] = {
        {"repeated key", R"({"displayId":1,"displayId":2,"x":0,"y":0,"width":640,"height":480})",
            "duplicate field `displayId`"},
        {"six values", "[1,0,0,640,480,1]", "invalid length 6, expected struct AreaSelected with 5 elements"},
        {"fractional display", "[1.5,0,0,640,480]", "invalid type: floating point `1.5`, expected u32"},
        {"negative display", "[-1,0,0,640,480]", "invalid value: integer `-1`, expected u32"},
        {"text width", R"({"displayId":1,"x":0,"y":0,"width":"640","height":480})",
            "invalid type: string \"640\", expected f64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = json::from_text<events::AreaSelected>(c.text);
        ASSERT_FALSE(read);
        // Only the start of the message is compared, so `from_text` may add something after it.
        EXPECT_TRUE(read.error().message().starts_with(c.error)) << read.error().message();
    }
}

// A one-word key such as `message` looks the same with and without camel case, so the JSON text
// alone could not reveal a rename rule. The check on the attributes does that.
TEST(ShellTypes, CommandErrorKeepsItsDeclaredKey)
{
    TypeCollection types;
    json::Codec<error::CommandError>::describe(types);
    const auto* described = types.find("pellix_desktop_lib::error::CommandError");
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->docs, " Error shape every command returns to the UI.");
    EXPECT_TRUE(described->attributes.empty()) << "no rename rule";
    const auto& fields = std::get<StructShape>(described->shape).fields;
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].name, "message");
    EXPECT_EQ(json::to_text(error::CommandError{"not found: recording"}), R"({"message":"not found: recording"})");
}

TEST(ShellTypes, CallRecordingModeIsAStringWithoutTag)
{
    TypeCollection types;
    json::Codec<calls::CallRecordingMode>::describe(types);
    const auto* described = types.find("pellix_desktop_lib::calls::CallRecordingMode");
    ASSERT_NE(described, nullptr);
    // Equal to the rename rules alone, with no tag after them. That goes with the JSON form below:
    // the mode is a bare string, `"audio"`, where an update status is an object with a `state`
    // key.
    EXPECT_EQ(described->attributes, camel_case);
    const auto& variants = std::get<EnumShape>(described->shape).variants;
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_EQ(variants[0].docs, " Call audio and your mic only.");
    EXPECT_EQ(variants[1].docs, " The main display plus call audio and your mic.");
    EXPECT_EQ(json::to_text(calls::CallRecordingMode::Audio), R"("audio")");
    EXPECT_EQ(json::from_value_text<calls::CallRecordingMode>(R"("screen")"), calls::CallRecordingMode::Screen);
}

// Describes both wrappers into one collection, then checks that each refers to its wrapped type
// and adds no layer of its own to the JSON.
TEST(ShellTypes, WrappersAreOnePositionalFieldWrittenAsTheWrappedValue)
{
    TypeCollection types;
    json::Codec<updates::UpdateChanged>::describe(types);
    json::Codec<events::PellixEvent>::describe(types);
    const std::pair<const char*, const char*> wrappers[] = {
        {"pellix_desktop_lib::updates::UpdateChanged", "pellix_desktop_lib::updates::UpdateStatus"},
        {"pellix_desktop_lib::events::PellixEvent", "pellix_core::events::AppEvent"},
    };
    for (const auto& [path, inner] : wrappers) {
        SCOPED_TRACE(path);
        const auto* described = types.find(path);
        ASSERT_NE(described, nullptr);
        EXPECT_TRUE(described->attributes.empty());
        EXPECT_EQ(std::get<NewtypeShape>(described->shape).inner, DataType::reference(inner));
        // Describing a wrapper must also register the type it refers to, or the reference would
        // lead to nothing in the collection.
        EXPECT_NE(types.find(inner), nullptr);
    }
    // The pointer can be used directly, because the loop above has already ended the test if this
    // path was not found.
    EXPECT_EQ(types.find("pellix_desktop_lib::updates::UpdateChanged")->docs,
        " Pushed to the UI whenever the update status changes.");
    EXPECT_EQ(json::to_text(updates::UpdateChanged{status::Checking{}}), R"({"state":"checking"})");
    EXPECT_EQ(json::from_value_text<updates::UpdateChanged>(R"({"state":"idle"})"),
        updates::UpdateChanged{status::Idle{}});
    // The tag comes from the wrapped type: `type` for an application event, `state` for an update
    // status.
    EXPECT_EQ(json::to_text(events::PellixEvent{pellix_core::events::app_event::LibraryChanged{}}),
        R"({"type":"libraryChanged"})");
}

TEST(ShellTypes, RecordsWriteTheirKeysInDeclarationOrder)
{
    // The four texts all differ, so two swapped fields would show up in the result.
    EXPECT_EQ(json::to_text(commands::system::AppInfo{"1.0.0", "0.3.0", "/d", "/r", true}),
        R"({"version":"1.0.0","bridgeVersion":"0.3.0","dataDir":"/d","recordingsDir":"/r","runningAsApp":true})");
    EXPECT_EQ(json::to_text(commands::calls::ActiveCall{"Zoom", "us.zoom.xos"}), R"({"app":"Zoom","bundleId":"us.zoom.xos"})");

    TypeCollection types;
    json::Codec<commands::transcripts::SpeechLanguages>::describe(types);
    const auto& fields =
        std::get<StructShape>(types.find("pellix_desktop_lib::commands::transcripts::SpeechLanguages")->shape).fields;
    ASSERT_EQ(fields.size(), 2u);
    // A list is described as a reference to the vector type with its element type as the argument.
    // Both fields must be lists of strings.
    const DataType texts = DataType::reference("std::vec::Vec", {DataType::primitive(Primitive::String)});
    EXPECT_EQ(fields[0].type, texts);
    EXPECT_EQ(fields[1].type, texts);
}

} // namespace
} // namespace pellix_desktop_lib
