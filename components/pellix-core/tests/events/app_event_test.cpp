/*
 * Fixes the exact JSON written for each AppEvent alternative and the type description registered
 * for it. A table holds the samples, and its size is compared with the number of alternatives, so
 * a new event fails the test until it gets an entry. Two tests cover values that JSON text cannot
 * carry: a progress that is not finite becomes null, while a message that is not UTF-8 makes
 * serialize fail. The description test picks variants by index and so depends on their declaration
 * order.
 */
#include "pellix_core/events/app_event.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "pellix_core/events/app_event_json.hpp"

namespace pellix_core::events {
namespace {

using namespace app_event;
using domain::capture::RecorderState;
using domain::capture::RecorderStatus;

// Dereferenced without a check while the program starts, so the literal must be a valid id.
const RecordingId id = *RecordingId::parse("3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c");
// The same id with its JSON quotes, and it must match the one parsed above. A macro is needed
// because only literals are joined when they stand side by side, as they do in the table.
#define ID "\"3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c\""

TEST(AppEvent, EveryVariantIsWrittenWithTypeFirst)
{
    // Progress is a float and is written as 0.07, without the extra digits that widening to double
    // would bring out. A whole value keeps its fraction, 1.0 and not 1. RecorderChanged nests its
    // data under status, while the other events put their fields right beside type.
    const std::pair<AppEvent, std::string_view> golden[] = {
        {PermissionsChanged{}, R"({"type":"permissionsChanged"})"},
        {SettingsChanged{}, R"({"type":"settingsChanged"})"},
        {LibraryChanged{}, R"({"type":"libraryChanged"})"},
        {RecorderChanged{RecorderStatus{RecorderState::Paused, id, domain::recording::RecordingKind::Call, 61000}},
            R"({"type":"recorderChanged","status":{"state":"paused","recordingId":)" ID
            R"(,"kind":"call","elapsedMs":61000}})"},
        {RecordingSaved{id}, R"({"type":"recordingSaved","id":)" ID "}"},
        {RecordingFailed{"platform error: timed out listing screens"},
            R"({"type":"recordingFailed","message":"platform error: timed out listing screens"})"},
        {TranscriptionProgress{id, 0.07f}, R"({"type":"transcriptionProgress","id":)" ID R"(,"progress":0.07})"},
        {TranscriptionFinished{id}, R"({"type":"transcriptionFinished","id":)" ID "}"},
        {TranscriptionFailed{id, "I/O error: No such file or directory"},
            R"({"type":"transcriptionFailed","id":)" ID R"(,"message":"I/O error: No such file or directory"})"},
        {TranslationFinished{id, "es"}, R"({"type":"translationFinished","id":)" ID R"(,"language":"es"})"},
        {TranslationFailed{id, "de", "invalid input: invalid language"},
            R"({"type":"translationFailed","id":)" ID R"(,"language":"de","message":"invalid input: invalid language"})"},
        {ExportProgress{id, 1.0f}, R"({"type":"exportProgress","id":)" ID R"(,"progress":1.0})"},
        {ExportFinished{id, "/home/u/Videos/Pellix/Exports/Demo.mp4"},
            R"({"type":"exportFinished","id":)" ID R"(,"path":"/home/u/Videos/Pellix/Exports/Demo.mp4"})"},
        {ExportFailed{id, "invalid input: frame rate must be 24, 25, 30, 50 or 60"},
            R"({"type":"exportFailed","id":)" ID R"(,"message":"invalid input: frame rate must be 24, 25, 30, 50 or 60"})"},
        {CallDetected{"Slack", "com.tinyspeck.slackmacgap"},
            R"({"type":"callDetected","app":"Slack","bundleId":"com.tinyspeck.slackmacgap"})"},
        {CallEnded{"zoom.us", "us.zoom.xos"}, R"({"type":"callEnded","app":"zoom.us","bundleId":"us.zoom.xos"})"},
    };
    // Only the number of entries is compared, so each sample must be a different alternative for
    // this to prove full coverage.
    ASSERT_EQ(std::size(golden), std::variant_size_v<json::variant_base<AppEvent>>);
    for (const auto& [event, expected] : golden) {
        SCOPED_TRACE(std::string(expected));
        EXPECT_EQ(event.serialize(), expected);
    }
}

// JSON has no NaN or infinity. The event is still written, with null in place of the number, so
// whoever reads progress must expect null.
TEST(AppEvent, ANonFiniteProgressIsWrittenAsNull)
{
    EXPECT_EQ(AppEvent(ExportProgress{id, std::nanf("")}).serialize(),
        R"({"type":"exportProgress","id":)" ID R"(,"progress":null})");
    EXPECT_EQ(AppEvent(TranscriptionProgress{id, std::numeric_limits<float>::infinity()}).serialize(),
        R"({"type":"transcriptionProgress","id":)" ID R"(,"progress":null})");
}

// The byte 0xFF cannot occur in UTF-8. The writer returns an error and neither replaces nor drops
// the byte, so callers must check the result before using the text.
TEST(AppEvent, AMessageThatIsNotUtf8CannotBeWritten)
{
    auto text = AppEvent(RecordingFailed{"bad \xff"}).serialize();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), ErrorKind::Serialization);
}

TEST(AppEvent, ItsDescriptionNamesTheCallVariantsRenameRules)
{
    describe::TypeCollection types;
    json::Codec<AppEvent>::describe(types);
    const auto* event = types.find("pellix_core::events::AppEvent");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->docs, " Events published by services; the app layer forwards them to the UI.");
    const auto& variants = std::get<describe::EnumShape>(event->shape).variants;
    // Guards the fixed indices below. Counted from zero in the order of the table above, 3 is
    // RecorderChanged, 6 TranscriptionProgress, 13 ExportFailed and 14 CallDetected; an event
    // inserted earlier shifts them.
    ASSERT_EQ(variants.size(), 16u);
    EXPECT_EQ(variants[6].docs, " `progress` runs from 0 to 1.");
    EXPECT_EQ(variants[6].fields[1].type, describe::DataType::primitive(describe::Primitive::F32));
    EXPECT_EQ(variants[14].docs, " A call app (e.g. Slack) started using the microphone.");
    EXPECT_EQ(variants[14].fields[1].name, "bundle_id");
    // CallDetected writes bundle_id as bundleId and so needs a rule for each direction. The fields
    // of ExportFailed are single words that read the same in both forms, so it has none.
    EXPECT_EQ(variants[14].attributes.size(), 2u) << "rename rules for writing and reading";
    EXPECT_TRUE(variants[13].attributes.empty());
    EXPECT_EQ(variants[3].fields[0].type, describe::DataType::reference("pellix_core::domain::capture::RecorderStatus"));
    // Describing the event must also register the types its fields refer to.
    EXPECT_NE(types.find("pellix_core::domain::recording::RecordingId"), nullptr);
}

} // namespace
} // namespace pellix_core::events
